// Interface ids and interface maps: how a service object is registered under
// the ids of the interfaces it serves.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "usAny.h"
#include "usServiceException.h"

// The id under which services of interface T are registered and found. The
// default is T's qualified name; an interface fixes its own id with
// US_DECLARE_SERVICE_INTERFACE, at namespace scope outside any namespace.
template <class T>
std::string us_service_interface_iid() {
  return us::detail::demangle(typeid(T));
}

template <>
inline std::string us_service_interface_iid<void>() {
  return std::string();
}

#define US_DECLARE_SERVICE_INTERFACE(_service_interface_type, _service_interface_id) \
  template <>                                                                        \
  inline std::string us_service_interface_iid<_service_interface_type>() {           \
    return _service_interface_id;                                                    \
  }

namespace us {

class ServiceFactory;

// Interface id -> the object serving it. A factory registration maps each
// interface id to an empty pointer and holds the factory under
// "org.cppmicroservices.factory".
using InterfaceMap = std::map<std::string, std::shared_ptr<void>>;
using InterfaceMapPtr = std::shared_ptr<InterfaceMap>;
using InterfaceMapConstPtr = std::shared_ptr<const InterfaceMap>;

inline constexpr const char* FACTORY_INTERFACE_ID = "org.cppmicroservices.factory";

// The object serving interface id `interfaceId` in `map`, cast to T; empty
// when the map lacks it.
template <class T>
std::shared_ptr<T> ExtractInterface(const InterfaceMapConstPtr& map,
                                    const std::string& interfaceId) {
  if (!map) return nullptr;
  auto it = map->find(interfaceId);
  if (it == map->end()) return nullptr;
  return std::static_pointer_cast<T>(it->second);
}

template <class T>
std::shared_ptr<T> ExtractInterface(const InterfaceMapConstPtr& map) {
  return ExtractInterface<T>(map, us_service_interface_iid<T>());
}

// Builds the interface map of one implementation object for the interfaces
// I1, I..., or of a service factory for them.
template <class I1, class... I>
class MakeInterfaceMap {
 public:
  template <class Impl>
  explicit MakeInterfaceMap(const std::shared_ptr<Impl>& impl) {
    if constexpr (std::is_base_of_v<ServiceFactory, Impl>) {
      setFactory(impl);
    } else {
      static_assert((std::is_convertible_v<Impl*, I1*> && ... && std::is_convertible_v<Impl*, I*>),
                    "the implementation does not derive from every interface");
      map_ = std::make_shared<InterfaceMap>();
      (*map_)[us_service_interface_iid<I1>()] = std::static_pointer_cast<I1>(impl);
      (((*map_)[us_service_interface_iid<I>()] = std::static_pointer_cast<I>(impl)), ...);
    }
  }

  explicit MakeInterfaceMap(const std::shared_ptr<ServiceFactory>& factory) { setFactory(factory); }

  operator InterfaceMapPtr() const { return std::make_shared<InterfaceMap>(*map_); }
  operator InterfaceMapConstPtr() const { return std::make_shared<const InterfaceMap>(*map_); }

 private:
  void setFactory(const std::shared_ptr<ServiceFactory>& factory) {
    if (!factory) {
      throw ServiceException("The service factory argument must not be NULL.");
    }
    map_ = std::make_shared<InterfaceMap>();
    (*map_)[us_service_interface_iid<I1>()] = nullptr;
    (((*map_)[us_service_interface_iid<I>()] = nullptr), ...);
    (*map_)[FACTORY_INTERFACE_ID] = std::shared_ptr<void>(factory);
  }

  InterfaceMapPtr map_;
};

}  // namespace us
