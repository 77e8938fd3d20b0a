// A service that builds its object per requesting bundle.
#pragma once

#include "usServiceInterface.h"
#include "usServiceRegistration.h"

namespace us {

class Bundle;

// Registered by putting it into the interface map under
// "org.cppmicroservices.factory" (MakeInterfaceMap does that), with the
// served interface ids mapped to empty pointers.
//
// The framework calls GetService once per bundle, when that bundle's use
// count goes from 0 to 1, and caches the map for its later requests; it calls
// UngetService when the count returns to 0, when the service is unregistered
// while the bundle holds it, or when the bundle stops. Calls for one bundle
// never overlap; calls for different bundles may run at once on different
// threads. No framework lock is held during either call.
//
// A GetService that throws, returns an empty map or a map lacking one of the
// registered interface ids makes the request yield an empty service: the
// framework writes one line to standard error and leaves the use count
// unchanged (UngetService is not called for it).
class ServiceFactory {
 public:
  virtual ~ServiceFactory() = default;

  virtual InterfaceMapConstPtr GetService(Bundle* bundle,
                                          const ServiceRegistrationBase& registration) = 0;

  virtual void UngetService(Bundle* bundle, const ServiceRegistrationBase& registration,
                            const InterfaceMapConstPtr& service) = 0;
};

}  // namespace us
