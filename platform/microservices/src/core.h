// Internals shared by the sources of the service layer: the registry, the
// registrations, the listeners and the bundles.
//
// Locking: one registry mutex (CoreContext::mutex) guards the registry, the
// use counts and the listener list. It is never held while user code runs:
// events are delivered from snapshots taken under it, factories are called
// with a per-usage busy mark instead of the lock. Bundle lifecycle changes use
// a per-bundle mutex for their state only, again released around the
// activator.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "us/usAny.h"
#include "us/usBundle.h"
#include "us/usBundleActivator.h"
#include "us/usBundleContext.h"
#include "us/usLDAPFilter.h"
#include "us/usServiceEvent.h"
#include "us/usServiceFactory.h"
#include "us/usServiceInterface.h"
#include "us/usServiceProperties.h"

namespace us::detail {

std::string toLower(std::string text);

// One property, with the common scalar kinds decoded once so that a filter
// compares them without going through the Any.
struct PropertyEntry {
  enum Kind { String, Signed, Unsigned, Real, Bool, Other };
  std::string key;  // lower case, or as written for exact matching
  std::size_t hash = 0;
  Kind kind = Other;
  long long integer = 0;
  unsigned long long natural = 0;
  double real = 0;
  std::string text;
  const Any* value = nullptr;
};

// An immutable property set, as filters read it: keys without regard to case
// (or exactly, for LDAPFilter::MatchCase).
class Properties {
 public:
  explicit Properties(ServiceProperties values, bool exactKeys = false);
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;

  // `hash` is std::hash of the key, computed once per filter.
  const PropertyEntry* find(const std::string& key, std::size_t hash) const {
    for (std::size_t i = 0; i < hashes_.size(); ++i) {
      if (hashes_[i] == hash && entries_[i].key == key) return &entries_[i];
    }
    return nullptr;
  }
  const Any* find(const std::string& lowerKey) const;
  const ServiceProperties& values() const { return values_; }
  bool exactKeys() const { return exactKeys_; }

 private:
  ServiceProperties values_;
  bool exactKeys_;
  // A registration has a handful of keys: a scan of their hashes, kept apart
  // in one cache line, beats a hash table here.
  std::vector<std::size_t> hashes_;
  std::vector<PropertyEntry> entries_;
};

// std::invalid_argument when two keys differ only in case.
void checkCaseVariants(const ServiceProperties& properties);

struct BundlePrivate;
struct CoreContext;

// One bundle's use of one service.
struct Usage {
  int count = 0;
  InterfaceMapConstPtr map;
  // A factory call for this bundle is running (GetService or UngetService).
  bool busy = false;
  std::thread::id busyThread;
  // Tells the handles of this record apart from those of a later one.
  std::uint64_t generation = 0;
};

struct ServiceRegistrationPrivate {
  enum class State { Registered, Unregistering, Unregistered };

  std::weak_ptr<CoreContext> core;
  BundlePrivate* bundle = nullptr;
  long id = 0;
  std::vector<std::string> interfaces;
  std::atomic<int> ranking{0};

  // Guarded by the registry mutex.
  State state = State::Registered;
  InterfaceMapConstPtr service;
  std::shared_ptr<ServiceFactory> factory;
  std::map<BundlePrivate*, Usage> usages;
  std::condition_variable usageChanged;

  // Written under the registry mutex and propsMutex; read under either.
  mutable std::mutex propsMutex;
  std::shared_ptr<const Properties> props;

  std::shared_ptr<const Properties> properties() const {
    std::lock_guard<std::mutex> lock(propsMutex);
    return props;
  }
};

struct ListenerEntry {
  ServiceListener listener;
  LDAPFilter filter;  // null: every event
  BundlePrivate* bundle = nullptr;
  const void* data = nullptr;
  std::string key;  // empty for token listeners
  std::uint64_t token = 0;

  // Calls in progress, by thread, so that removal can wait for the others.
  std::mutex callsMutex;
  std::condition_variable callsDone;
  std::vector<std::thread::id> running;
  bool removed = false;

  bool enter();
  void leave();
  // Marks removed and waits for calls on other threads to return.
  void retire();
};

using ListenerList = std::vector<std::shared_ptr<ListenerEntry>>;

struct BundlePrivate {
  CoreContext* core = nullptr;
  Bundle* bundle = nullptr;
  long id = 0;
  std::string symbolicName;
  std::string location;
  AnyMap headers;
  bool isFramework = false;
  // The framework's own record owns the registry.
  std::shared_ptr<CoreContext> coreOwner;
  std::unique_ptr<BundleContext> context;

  std::atomic<Bundle::State> state{Bundle::STATE_INSTALLED};
  std::atomic<bool> contextValid{false};

  // Lifecycle: guards the transitions below; never held across user code.
  std::mutex lifecycleMutex;
  std::condition_variable lifecycleChanged;
  std::thread::id transitionThread;

  void* library = nullptr;
  BundleActivator* activator = nullptr;
  void (*setContext)(BundleContext*) = nullptr;

  void checkValid() const;
};

struct CoreContext : std::enable_shared_from_this<CoreContext> {
  std::mutex mutex;
  long nextServiceId = 1;
  long nextBundleId = 1;
  std::uint64_t nextToken = 1;
  std::uint64_t nextGeneration = 1;

  // Registered services (not yet unregistering), in id order, and by
  // interface id. Each entry keeps the registration's current properties at
  // hand, so that a lookup reads them without visiting the registration.
  struct Indexed {
    std::shared_ptr<ServiceRegistrationPrivate> reg;
    const Properties* props;
  };
  using Index = std::vector<Indexed>;
  Index registrations;
  std::unordered_map<std::string, Index> byInterface;
  std::shared_ptr<const ListenerList> listeners = std::make_shared<ListenerList>();

  BundlePrivate* framework = nullptr;
  std::vector<std::unique_ptr<Bundle>> bundles;
  // Uninstalled bundles stay allocated: references may still name them.
  std::vector<std::unique_ptr<Bundle>> uninstalled;

  // Services.
  ServiceRegistrationU registerService(BundlePrivate* bundle, const InterfaceMapConstPtr& service,
                                       const ServiceProperties& properties);
  void setProperties(const std::shared_ptr<ServiceRegistrationPrivate>& reg,
                     const ServiceProperties& properties);
  void unregister(const std::shared_ptr<ServiceRegistrationPrivate>& reg);
  std::vector<ServiceReferenceU> find(const std::string& clazz, const LDAPFilter* filter);
  ServiceReferenceU findBest(const std::string& clazz);
  // Gets the map for `bundle`; empty when unavailable. The handle gives it
  // back when released.
  std::shared_ptr<const InterfaceMap> getService(
      BundlePrivate* bundle, const std::shared_ptr<ServiceRegistrationPrivate>& reg);
  void releaseUse(BundlePrivate* bundle, const std::shared_ptr<ServiceRegistrationPrivate>& reg,
                  std::uint64_t generation);
  // Gives back everything `bundle` holds, unregisters what it registered,
  // removes its listeners.
  void cleanupBundle(BundlePrivate* bundle);

  // Listeners.
  std::uint64_t addListener(BundlePrivate* bundle, const ServiceListener& listener,
                            const void* data, const std::string& key, const std::string& filter);
  void removeListener(BundlePrivate* bundle, const void* data, const std::string& key);
  void removeListener(BundlePrivate* bundle, std::uint64_t token);
  void deliver(const std::shared_ptr<const ListenerList>& listeners, ServiceEvent::Type type,
               const ServiceReferenceBase& reference, const Properties& props,
               const Properties* oldProps);

  static ServiceReferenceU makeReference(const std::shared_ptr<ServiceRegistrationPrivate>& reg,
                                         const std::string& interfaceId);
  static ServiceRegistrationBase makeRegistration(
      const std::shared_ptr<ServiceRegistrationPrivate>& reg);
  static const std::shared_ptr<ServiceRegistrationPrivate>& registrationOf(
      const ServiceReferenceBase& reference) {
    return reference.d_;
  }
  static const std::shared_ptr<ServiceRegistrationPrivate>& registrationOf(
      const ServiceRegistrationBase& registration) {
    return registration.d_;
  }

  // Bundles.
  Bundle* bundleById(long id);
  std::vector<Bundle*> allBundles();
  std::vector<Bundle*> install(const std::string& location);

 private:
  void retireListeners(std::vector<std::shared_ptr<ListenerEntry>> removed);
};

// Writes one line to standard error: the framework's own error output.
void reportError(const std::string& line);

}  // namespace us::detail
