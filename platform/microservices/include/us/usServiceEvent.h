// What a service listener is told: a service was registered, modified or is
// being unregistered.
#pragma once

#include <functional>
#include <ostream>

#include "usServiceReference.h"

namespace us {

class ServiceEvent {
 public:
  enum Type {
    REGISTERED = 0x00000001,
    MODIFIED = 0x00000002,
    UNREGISTERING = 0x00000004,
    // The properties changed and the listener's filter no longer matches.
    MODIFIED_ENDMATCH = 0x00000008
  };

  // A null event: false in a boolean context.
  ServiceEvent() = default;
  ServiceEvent(Type type, const ServiceReferenceBase& reference)
      : type_(type), reference_(reference) {}

  explicit operator bool() const { return static_cast<bool>(reference_); }

  ServiceReferenceU GetServiceReference() const { return reference_; }
  template <class S>
  ServiceReference<S> GetServiceReference() const {
    return ServiceReference<S>(reference_);
  }

  Type GetType() const { return type_; }

 private:
  Type type_ = REGISTERED;
  ServiceReferenceBase reference_;
};

std::ostream& operator<<(std::ostream& os, const ServiceEvent::Type& type);
std::ostream& operator<<(std::ostream& os, const ServiceEvent& event);

// Called on the thread that registers, modifies or unregisters the service,
// with no framework lock held: it may register, unregister, get and unget
// services and add or remove listeners.
using ServiceListener = std::function<void(const ServiceEvent&)>;

}  // namespace us
