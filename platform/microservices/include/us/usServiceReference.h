// A reference to a registered service: its properties and who registered and
// uses it, without getting the service object itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "usAny.h"
#include "usServiceInterface.h"

namespace us {

class Bundle;
class BundleContext;
class ServiceRegistrationBase;
class ServiceEvent;
class LDAPFilter;
namespace detail {
struct ServiceRegistrationPrivate;
struct CoreContext;
}  // namespace detail

class ServiceReferenceBase {
 public:
  // An invalid reference: false in a boolean context.
  ServiceReferenceBase() = default;
  ServiceReferenceBase(const ServiceReferenceBase&) = default;
  ServiceReferenceBase(ServiceReferenceBase&&) noexcept = default;
  ServiceReferenceBase& operator=(const ServiceReferenceBase&) = default;
  ServiceReferenceBase& operator=(ServiceReferenceBase&&) noexcept = default;
  ServiceReferenceBase& operator=(std::nullptr_t);

  // The property under `key`, matched without regard to case; an empty Any
  // when the service has none. The properties stay readable after the
  // service is unregistered, as they were last set.
  Any GetProperty(const std::string& key) const;
  // The property keys as the registrant wrote them, plus the framework's.
  void GetPropertyKeys(std::vector<std::string>& keys) const;
  std::vector<std::string> GetPropertyKeys() const;

  // The bundle that registered the service; null once it is unregistered.
  Bundle* GetBundle() const;
  // The bundles that hold the service now (each counted once).
  std::vector<Bundle*> GetUsingBundles() const;

  // The interface id this reference stands for; GetService hands out the
  // object registered under it.
  std::string GetInterfaceId() const;
  bool IsConvertibleTo(const std::string& interfaceId) const;

  explicit operator bool() const { return static_cast<bool>(d_); }

  // Ordered by ranking: a < b when b ranks first (higher "service.ranking",
  // or the same ranking and a lower "service.id").
  bool operator<(const ServiceReferenceBase& reference) const;
  bool operator==(const ServiceReferenceBase& reference) const;
  bool operator!=(const ServiceReferenceBase& reference) const { return !(*this == reference); }
  std::size_t Hash() const;

 protected:
  friend class BundleContext;
  friend class ServiceRegistrationBase;
  friend class ServiceEvent;
  friend class LDAPFilter;
  friend struct detail::CoreContext;

  ServiceReferenceBase(std::shared_ptr<detail::ServiceRegistrationPrivate> d,
                       std::string interfaceId);
  void SetInterfaceId(const std::string& interfaceId) { interfaceId_ = interfaceId; }

  std::shared_ptr<detail::ServiceRegistrationPrivate> d_;
  std::string interfaceId_;
};

// A reference typed on the interface S; ServiceReference<void> (alias
// ServiceReferenceU) stands for the whole interface map.
template <class S>
class ServiceReference : public ServiceReferenceBase {
 public:
  using ServiceType = S;

  ServiceReference() = default;

  // Views `base` as a reference to S; invalid when the service does not
  // serve S.
  ServiceReference(const ServiceReferenceBase& base) : ServiceReferenceBase(base) { retarget(); }
  ServiceReference(ServiceReferenceBase&& base) : ServiceReferenceBase(std::move(base)) {
    retarget();
  }

  ServiceReference& operator=(std::nullptr_t) {
    ServiceReferenceBase::operator=(nullptr);
    return *this;
  }

 private:
  void retarget() {
    if constexpr (!std::is_void_v<S>) {
      // Interface ids are fixed per type: made once.
      static const std::string interfaceId = us_service_interface_iid<S>();
      if (interfaceId_ != interfaceId) {
        if (IsConvertibleTo(interfaceId)) {
          SetInterfaceId(interfaceId);
        } else {
          ServiceReferenceBase::operator=(nullptr);
        }
      }
    }
  }
};

using ServiceReferenceU = ServiceReference<void>;

}  // namespace us

template <>
struct std::hash<us::ServiceReferenceBase> {
  std::size_t operator()(const us::ServiceReferenceBase& reference) const {
    return reference.Hash();
  }
};
