#pragma once

// The interface maps the micro-services framework takes when a factory is
// registered and wants back from the factory for each user. Holds only its
// pointer once built, so any thread may convert it; each conversion makes a
// new map.

#include <concepts>
#include <memory>
#include <string>
#include <utility>

#include "connector/us_common/detail/framework.h"

namespace connector::us_common {

// Builds the interface maps that the framework takes and hands out for the
// interface I. T is us::ServiceFactory (the factory form, used to register a
// factory) or the implementation class (the form a factory returns).
//
// Factory form: the id of I mapped to an empty pointer, and
// "org.cppmicroservices.factory" mapped to the factory.
// Implementation form: the id of I mapped to the implementation viewed as I.
template <typename T, typename I>
class MakeInterfaceMap {
 public:
  // Throws us::ServiceException "The service factory argument must not be
  // NULL." for an empty factory.
  explicit MakeInterfaceMap(std::shared_ptr<us::ServiceFactory> serviceFactory) requires
      std::same_as<T, us::ServiceFactory> : factory(std::move(serviceFactory)) {
    if (!factory) throw us::ServiceException("The service factory argument must not be NULL.");
  }

  explicit MakeInterfaceMap(std::shared_ptr<T> serviceImplementation) requires(
      !std::same_as<T, us::ServiceFactory>)
      : implementation(std::move(serviceImplementation)) {}

  // A new map each time.
  operator std::shared_ptr<us::InterfaceMap>() const {
    auto map = std::make_shared<us::InterfaceMap>();
    map->emplace(detail::interfaceId<I>(), std::static_pointer_cast<void>(implementation));
    if (factory) map->emplace(kFactoryKey, std::static_pointer_cast<void>(factory));
    return map;
  }

  static constexpr const char* kFactoryKey = "org.cppmicroservices.factory";

 private:
  std::shared_ptr<us::ServiceFactory> factory;
  std::shared_ptr<I> implementation;
};

}  // namespace connector::us_common
