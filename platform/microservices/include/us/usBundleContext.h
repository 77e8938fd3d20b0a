// A bundle's view of the framework: register services, look them up, get
// them, listen to their events, install bundles.
//
// Locking: the framework never holds a lock of its own while it calls user
// code (listeners, service factories, activators). Every call below may be
// made from any thread and from inside a listener or factory callback.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "usAny.h"
#include "usListenerToken.h"
#include "usServiceEvent.h"
#include "usServiceFactory.h"
#include "usServiceInterface.h"
#include "usServiceProperties.h"
#include "usServiceReference.h"
#include "usServiceRegistration.h"

namespace us {

class Bundle;
class FrameworkFactory;
namespace detail {
struct BundlePrivate;
struct CoreContext;
}  // namespace detail

class BundleContext {
 public:
  BundleContext(const BundleContext&) = delete;
  BundleContext& operator=(const BundleContext&) = delete;

  Bundle* GetBundle() const;
  // Null when no bundle has that id.
  Bundle* GetBundle(long id) const;
  std::vector<Bundle*> GetBundles() const;

  // Installs the bundle library at `location` (a path to a .so) and reads its
  // manifest; the bundle is not started. Installing a location again returns
  // the bundle installed from it. std::runtime_error when the file cannot be
  // read or carries no bundle manifest; nothing is installed then.
  std::vector<Bundle*> InstallBundles(const std::string& location);

  // Registers `service` under each interface id of the map, with a copy of
  // `properties` to which the framework adds "objectclass" (the ids),
  // "service.id" and "service.scope". A map holding
  // "org.cppmicroservices.factory" registers that ServiceFactory for the
  // other ids. Errors, with nothing registered: std::invalid_argument for a
  // null or empty map, an empty interface id ("" means every interface in
  // GetServiceReferences), a null object for an id (outside factory
  // registrations), a map of nothing but the factory, or property keys that
  // differ only in case; std::runtime_error when the context is no longer
  // valid. REGISTERED goes to the listeners before this returns.
  ServiceRegistrationU RegisterService(const InterfaceMapConstPtr& service,
                                       const ServiceProperties& properties = ServiceProperties());

  // Registers `impl` (an implementation of I1, Interfaces..., or a
  // ServiceFactory for them) under their ids.
  template <class I1, class... Interfaces, class Impl>
  ServiceRegistration<I1, Interfaces...> RegisterService(
      const std::shared_ptr<Impl>& impl,
      const ServiceProperties& properties = ServiceProperties()) {
    InterfaceMapConstPtr map = MakeInterfaceMap<I1, Interfaces...>(impl);
    return ServiceRegistration<I1, Interfaces...>(RegisterService(map, properties));
  }

  // References of the services registered under `clazz` (every service when
  // empty) that match `filter` (all when empty), best ranked first.
  // std::invalid_argument for a malformed filter.
  std::vector<ServiceReferenceU> GetServiceReferences(const std::string& clazz,
                                                      const std::string& filter = std::string());
  template <class S>
  std::vector<ServiceReference<S>> GetServiceReferences(const std::string& filter = std::string()) {
    auto found = GetServiceReferences(us_service_interface_iid<S>(), filter);
    std::vector<ServiceReference<S>> result;
    result.reserve(found.size());
    for (auto& reference : found) result.emplace_back(std::move(reference));
    return result;
  }

  // The best ranked service under `clazz`; an invalid reference when there
  // is none.
  ServiceReferenceU GetServiceReference(const std::string& clazz);
  template <class S>
  ServiceReference<S> GetServiceReference() {
    return ServiceReference<S>(GetServiceReference(us_service_interface_iid<S>()));
  }

  // Gets the service for this context's bundle: its use count grows by one
  // and shrinks again when the last copy of the returned pointer goes (for a
  // factory the first get calls GetService and the last release
  // UngetService). Empty when the service is unregistered or its factory
  // failed. std::invalid_argument for an invalid reference. The returned
  // object stays alive while the pointer is held, even after the service is
  // withdrawn.
  std::shared_ptr<void> GetService(const ServiceReferenceBase& reference);
  InterfaceMapConstPtr GetService(const ServiceReferenceU& reference);
  template <class S>
  std::shared_ptr<S> GetService(const ServiceReference<S>& reference) {
    return std::static_pointer_cast<S>(
        GetService(static_cast<const ServiceReferenceBase&>(reference)));
  }

  // Listeners. Each is called for every service event whose service matches
  // `filter` at the time of the event (std::invalid_argument for a malformed
  // filter, nothing added), on the thread that caused the event. Removing a
  // listener waits until calls of it running on other threads have returned
  // (a call on the removing thread itself, i.e. removal from inside the
  // listener, is not waited for); after removal it is not called again. Do
  // not remove a listener while holding a lock that the listener takes: the
  // wait would then never end.
  ListenerToken AddServiceListener(const ServiceListener& delegate,
                                   const std::string& filter = std::string());
  // Keyed by `data` and the type of the callable: RemoveServiceListener with
  // the same data and an equal-typed callable (the same std::bind expression,
  // the same function pointer type) removes it. Adding the same key twice
  // replaces the filter.
  void AddServiceListener(const ServiceListener& delegate, void* data,
                          const std::string& filter = std::string());
  void RemoveServiceListener(const ServiceListener& delegate, void* data);

  // Keyed by receiver and member function.
  template <class R>
  ListenerToken AddServiceListener(R* receiver, void (R::*callback)(const ServiceEvent&),
                                   const std::string& filter = std::string()) {
    return addKeyedListener(
        [receiver, callback](const ServiceEvent& e) { (receiver->*callback)(e); }, receiver,
        memberKey(callback), filter);
  }
  template <class R>
  void RemoveServiceListener(R* receiver, void (R::*callback)(const ServiceEvent&)) {
    removeKeyedListener(receiver, memberKey(callback));
  }

  void RemoveListener(ListenerToken token);

 private:
  friend struct detail::BundlePrivate;
  friend struct detail::CoreContext;
  friend class FrameworkFactory;
  explicit BundleContext(detail::BundlePrivate* bundle) : d_(bundle) {}

  template <class M>
  static std::string memberKey(M callback) {
    std::string key(typeid(M).name());
    key.append(reinterpret_cast<const char*>(&callback), sizeof(callback));
    return key;
  }
  ListenerToken addKeyedListener(const ServiceListener& delegate, const void* data,
                                 const std::string& key, const std::string& filter);
  void removeKeyedListener(const void* data, const std::string& key);

  detail::BundlePrivate* d_;
};

}  // namespace us
