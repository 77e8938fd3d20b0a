// The handle a registrant keeps for its service: update its properties,
// withdraw it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "usServiceProperties.h"
#include "usServiceReference.h"

namespace us {

class ServiceRegistrationBase {
 public:
  // An invalid handle: false in a boolean context.
  ServiceRegistrationBase() = default;
  ServiceRegistrationBase(const ServiceRegistrationBase&) = default;
  ServiceRegistrationBase& operator=(const ServiceRegistrationBase&) = default;
  ServiceRegistrationBase& operator=(std::nullptr_t);

  // A reference for `interfaceId` (the first registered interface when
  // empty). std::logic_error when the handle is invalid or the service is
  // unregistered; ServiceException when the service does not serve the id.
  ServiceReferenceBase GetReference(const std::string& interfaceId = std::string()) const;

  // Replaces the registrant's properties (the framework keeps its own keys)
  // and sends MODIFIED, or MODIFIED_ENDMATCH to a listener whose filter no
  // longer matches. std::logic_error once unregistered; std::invalid_argument
  // for keys that differ only in case (the properties are then unchanged).
  void SetProperties(const ServiceProperties& properties);

  // Withdraws the service: UNREGISTERING goes to the listeners (the service
  // can still be got while they run), then every bundle that still holds it
  // gives it back (a factory's UngetService once per bundle). A second call
  // throws std::logic_error("Service already unregistered."), an invalid
  // handle std::logic_error("ServiceRegistrationBase object invalid").
  void Unregister();

  explicit operator bool() const { return static_cast<bool>(d_); }
  bool operator<(const ServiceRegistrationBase& o) const;
  bool operator==(const ServiceRegistrationBase& o) const { return d_ == o.d_; }
  bool operator!=(const ServiceRegistrationBase& o) const { return d_ != o.d_; }

 protected:
  friend class BundleContext;
  friend struct detail::CoreContext;
  explicit ServiceRegistrationBase(std::shared_ptr<detail::ServiceRegistrationPrivate> d)
      : d_(std::move(d)) {}

  std::shared_ptr<detail::ServiceRegistrationPrivate> d_;
};

// A registration typed on its interfaces; ServiceRegistration<void> (alias
// ServiceRegistrationU) is the untyped one that RegisterService with an
// interface map returns.
template <class I1, class... Interfaces>
class ServiceRegistration : public ServiceRegistrationBase {
 public:
  ServiceRegistration() = default;
  ServiceRegistration(const ServiceRegistrationBase& base) : ServiceRegistrationBase(base) {}

  ServiceRegistration& operator=(std::nullptr_t) {
    ServiceRegistrationBase::operator=(nullptr);
    return *this;
  }

  ServiceReference<I1> GetReference() const {
    return ServiceReference<I1>(
        ServiceRegistrationBase::GetReference(us_service_interface_iid<I1>()));
  }

  template <class I>
  ServiceReference<I> GetReference() const {
    return ServiceReference<I>(
        ServiceRegistrationBase::GetReference(us_service_interface_iid<I>()));
  }

  ServiceReference<void> GetReference(const std::string& interfaceId) const {
    return ServiceReference<void>(ServiceRegistrationBase::GetReference(interfaceId));
  }
};

using ServiceRegistrationU = ServiceRegistration<void>;

}  // namespace us
