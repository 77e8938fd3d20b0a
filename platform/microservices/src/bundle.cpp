// Bundles, their contexts and the framework: lifecycle, library loading and
// the context operations that forward to the registry.
#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>

#include "core.h"
#include "manifest.h"
#include "us/usConstants.h"
#include "us/usFramework.h"

namespace us {

using detail::BundlePrivate;
using detail::CoreContext;

namespace detail {

// The flag is set before the activator starts and cleared only after cleanupBundle, so an
// activator can use its context throughout Start and Stop.
void BundlePrivate::checkValid() const {
  if (!contextValid.load()) throw std::runtime_error("The bundle context is no longer valid");
}

namespace {

// Waits out a transition on another thread and claims the next one for this
// thread; false when the bundle is already in `target`.
bool beginTransition(BundlePrivate& d, std::unique_lock<std::mutex>& lock, Bundle::State target,
                     Bundle::State through) {
  const auto self = std::this_thread::get_id();
  for (;;) {
    const auto state = d.state.load();
    if (state != Bundle::STATE_STARTING && state != Bundle::STATE_STOPPING) break;
    // Waiting here would never end, since only this thread could finish the transition. An
    // activator that calls Stop on its own bundle from Start ends up here.
    if (d.transitionThread == self) {
      throw std::runtime_error("Bundle " + d.symbolicName +
                               " is starting or stopping on this thread already");
    }
    // The wait releases lifecycleMutex, so the state is read afresh on the next round.
    d.lifecycleChanged.wait(lock);
  }
  if (d.state.load() == Bundle::STATE_UNINSTALLED) {
    throw std::runtime_error("Bundle " + d.symbolicName + " is uninstalled");
  }
  if (d.state.load() == target) return false;
  // Only an active bundle can be stopped: for one still in STATE_INSTALLED the stop is a no-op and
  // its state stays as it is.
  if (target == Bundle::STATE_RESOLVED && d.state.load() != Bundle::STATE_ACTIVE) return false;
  // State and thread are set under the caller's lock. Each claim must be matched by one
  // endTransition, or other threads wait forever.
  d.state = through;
  d.transitionThread = self;
  return true;
}

// Takes lifecycleMutex itself, so the caller must have let go of the lock it passed to
// beginTransition. It wakes every thread waiting there to look at the new state.
void endTransition(BundlePrivate& d, Bundle::State state) {
  std::lock_guard<std::mutex> lock(d.lifecycleMutex);
  d.state = state;
  d.transitionThread = {};
  d.lifecycleChanged.notify_all();
}

// Entry points carry the symbolic name as a suffix, so a bundle named foo exports
// _us_bundle_activator_instance_foo. A missing symbol gives null.
void* entryPoint(void* library, const std::string& prefix, const std::string& name) {
  return dlsym(library, (prefix + name).c_str());
}

// Loads the library on the first start only. Stopping leaves it loaded, so a restart reuses the
// same activator object and context setter.
void loadLibrary(BundlePrivate& d) {
  if (d.library) return;
  // RTLD_NOW makes an unresolved symbol fail here instead of at its first call, and RTLD_LOCAL
  // keeps the bundle's symbols out of the lookup of libraries loaded later.
  void* library = dlopen(d.location.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror clears its message when read, so it is called once and kept.
    const char* why = dlerror();
    throw std::runtime_error("Failed to load bundle library " + d.location + ": " +
                             (why ? why : "unknown error"));
  }
  void* set = entryPoint(library, "_us_set_bundle_context_instance_", d.symbolicName);
  void* get = entryPoint(library, "_us_get_bundle_context_instance_", d.symbolicName);
  if (!set || !get) {
    dlclose(library);
    throw std::runtime_error(
        "Bundle library " + d.location + " lacks the entry point " +
        (set ? "_us_get_bundle_context_instance_" : "_us_set_bundle_context_instance_") +
        d.symbolicName);
  }
  // The activator is optional, unlike the two context entry points; without one, start and stop
  // skip the activator calls.
  void* activator = entryPoint(library, "_us_bundle_activator_instance_", d.symbolicName);
  d.setContext = reinterpret_cast<void (*)(BundleContext*)>(set);
  d.activator = activator ? reinterpret_cast<BundleActivator* (*)()>(activator)() : nullptr;
  // Set last: a load that failed earlier leaves this null, so the next start tries again.
  d.library = library;
}

// Rethrows the stored exception to reach its type, as an exception_ptr cannot be inspected
// directly.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Claims the transition under the lock, then runs the library and activator code without it, so
// that code may query or start other bundles. Each path after the claim ends in endTransition.
void startBundle(BundlePrivate& d) {
  {
    std::unique_lock<std::mutex> lock(d.lifecycleMutex);
    if (!beginTransition(d, lock, Bundle::STATE_ACTIVE, Bundle::STATE_STARTING)) return;
  }
  if (d.isFramework) {
    d.contextValid = true;
    endTransition(d, Bundle::STATE_ACTIVE);
    return;
  }
  std::exception_ptr error;
  try {
    loadLibrary(d);
  } catch (...) {
    // Without a library the bundle goes back to STATE_INSTALLED; a failing activator below leaves
    // it in STATE_RESOLVED, since its library is loaded.
    endTransition(d, Bundle::STATE_INSTALLED);
    throw;
  }
  d.contextValid = true;
  try {
    // The library gets its context before the activator runs, so code called from Start can
    // already fetch it.
    d.setContext(d.context.get());
    if (d.activator) d.activator->Start(d.context.get());
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // Start may have registered services or added listeners before it threw; they are withdrawn
    // before the context becomes invalid.
    d.core->cleanupBundle(&d);
    d.contextValid = false;
    endTransition(d, Bundle::STATE_RESOLVED);
    throw std::runtime_error("Bundle " + d.symbolicName + " failed to start: " + describe(error));
  }
  endTransition(d, Bundle::STATE_ACTIVE);
}

// The activator stops first, then cleanupBundle withdraws whatever it left behind. An activator
// error is kept until the end, so that cleanup and the state change happen in either case.
void stopBundle(BundlePrivate& d) {
  {
    std::unique_lock<std::mutex> lock(d.lifecycleMutex);
    if (!beginTransition(d, lock, Bundle::STATE_RESOLVED, Bundle::STATE_STOPPING)) return;
  }
  std::exception_ptr error;
  if (d.isFramework) {
    // Copied, because stopping a bundle locks the core mutex again in cleanupBundle. The framework
    // is not in this list and so does not stop itself.
    std::vector<Bundle*> others;
    {
      std::lock_guard<std::mutex> lock(d.core->mutex);
      for (const auto& bundle : d.core->bundles) others.push_back(bundle.get());
    }
    // Last installed stops first. An error is reported and the loop goes on, so one failing bundle
    // does not keep the others running.
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
      try {
        (*it)->Stop();
      } catch (const std::exception& e) {
        detail::reportError(e.what());
      }
    }
  } else {
    try {
      if (d.activator) d.activator->Stop(d.context.get());
    } catch (...) {
      error = std::current_exception();
    }
  }
  d.core->cleanupBundle(&d);
  d.contextValid = false;
  endTransition(d, Bundle::STATE_RESOLVED);
  if (error) {
    throw std::runtime_error("Bundle " + d.symbolicName + " failed to stop: " + describe(error));
  }
}

}  // namespace

Bundle* CoreContext::bundleById(long id) {
  // The framework is kept outside the bundles list, so id 0 is answered without a search. An id
  // that is not installed gives null.
  if (id == 0) return framework->bundle;
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& bundle : bundles) {
    if (bundle->GetBundleId() == id) return bundle.get();
  }
  return nullptr;
}

std::vector<Bundle*> CoreContext::allBundles() {
  std::vector<Bundle*> result{framework->bundle};
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& bundle : bundles) result.push_back(bundle.get());
  return result;
}

// Installing a location twice returns the bundle already there. The manifest is read without the
// lock, so the check is made before the reading and again before the insertion.
std::vector<Bundle*> CoreContext::install(const std::string& location) {
  // Reads the bundle list, so the core mutex must be held when this is called.
  auto installed = [&]() -> Bundle* {
    for (const auto& bundle : bundles) {
      if (bundle->d_->location == location) return bundle.get();
    }
    return nullptr;
  };
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (Bundle* bundle = installed()) return {bundle};
  }
  Manifest manifest = readManifest(location);
  auto d = std::make_shared<BundlePrivate>();
  d->core = this;
  d->symbolicName = manifest.symbolicName;
  d->location = location;
  d->headers = std::move(manifest.headers);
  d->context.reset(new BundleContext(d.get()));
  std::unique_ptr<Bundle> bundle(new Bundle(d));
  d->bundle = bundle.get();
  std::lock_guard<std::mutex> lock(mutex);
  // Another thread may have installed the same location while the manifest was read. Its bundle
  // wins; the one built here is discarded without using up an id.
  if (Bundle* existing = installed()) return {existing};
  d->id = nextBundleId++;
  bundles.push_back(std::move(bundle));
  return {d->bundle};
}

}  // namespace detail

// ---- Bundle ----

Bundle::Bundle(std::shared_ptr<detail::BundlePrivate> d) : d_(std::move(d)) {}
Bundle::~Bundle() = default;

long Bundle::GetBundleId() const { return d_->id; }
std::string Bundle::GetSymbolicName() const { return d_->symbolicName; }
std::string Bundle::GetName() const { return d_->symbolicName; }
std::string Bundle::GetLocation() const { return d_->location; }
Bundle::State Bundle::GetState() const { return d_->state.load(); }
BundleContext* Bundle::GetBundleContext() const { return d_->context.get(); }

Any Bundle::GetProperty(const std::string& key) const {
  auto it = d_->headers.find(key);
  return it == d_->headers.end() ? Any() : it->second;
}

AnyMap Bundle::GetHeaders() const { return d_->headers; }

std::vector<ServiceReferenceU> Bundle::GetRegisteredServices() const {
  std::vector<ServiceReferenceU> result;
  for (auto& reference : d_->core->find({}, nullptr)) {
    if (CoreContext::registrationOf(reference)->bundle == d_.get()) result.push_back(reference);
  }
  return result;
}

std::vector<ServiceReferenceU> Bundle::GetServicesInUse() const {
  std::vector<ServiceReferenceU> all = d_->core->find({}, nullptr);
  std::vector<ServiceReferenceU> result;
  // Guards the usage records. It is taken after find, which locks the same non-recursive mutex
  // itself.
  std::lock_guard<std::mutex> lock(d_->core->mutex);
  for (auto& reference : all) {
    const auto& usages = CoreContext::registrationOf(reference)->usages;
    auto it = usages.find(d_.get());
    // A record with count 0 belongs to a factory call still under way and is not yet a use.
    if (it != usages.end() && it->second.count > 0) result.push_back(reference);
  }
  return result;
}

void Bundle::Start() { detail::startBundle(*d_); }
void Bundle::Stop() { detail::stopBundle(*d_); }

void Bundle::Uninstall() {
  if (d_->isFramework) throw std::runtime_error("The framework bundle cannot be uninstalled");
  // Does nothing for a bundle that is not active. It waits for a transition on another thread to
  // finish.
  Stop();
  {
    std::lock_guard<std::mutex> lock(d_->lifecycleMutex);
    d_->state = STATE_UNINSTALLED;
  }
  std::lock_guard<std::mutex> lock(d_->core->mutex);
  auto& bundles = d_->core->bundles;
  auto it = std::find_if(bundles.begin(), bundles.end(),
                         [&](const auto& bundle) { return bundle.get() == this; });
  if (it != bundles.end()) {
    // Moved aside, not destroyed: callers hold plain Bundle pointers, and this very object is
    // still executing.
    d_->core->uninstalled.push_back(std::move(*it));
    bundles.erase(it);
  }
}

std::ostream& operator<<(std::ostream& os, const Bundle& bundle) {
  return os << "Bundle[id=" << bundle.GetBundleId() << ", name=" << bundle.GetSymbolicName() << "]";
}

// ---- Framework ----

Framework::Framework(std::shared_ptr<detail::BundlePrivate> d) : Bundle(std::move(d)) {}

Framework::~Framework() {
  // Stop can throw, and an exception leaving a destructor would end the process.
  try {
    Stop();
  } catch (const std::exception& e) {
    detail::reportError(e.what());
  }
}

// Makes the framework's context usable before Start, so services can be registered early. In a
// state other than STATE_INSTALLED it changes nothing.
void Framework::Init() {
  std::lock_guard<std::mutex> lock(d_->lifecycleMutex);
  if (d_->state.load() == STATE_INSTALLED) {
    d_->contextValid = true;
    d_->state = STATE_RESOLVED;
  }
}

std::shared_ptr<Framework> FrameworkFactory::NewFramework(const AnyMap& configuration) {
  auto core = std::make_shared<CoreContext>();
  auto d = std::make_shared<BundlePrivate>();
  d->core = core.get();
  // The framework's private data owns the core, while the core points back with a plain pointer;
  // owning pointers both ways would keep the two alive forever.
  d->coreOwner = core;
  d->isFramework = true;
  d->symbolicName = Constants::SYSTEM_BUNDLE_SYMBOLICNAME;
  d->location = Constants::SYSTEM_BUNDLE_LOCATION;
  d->headers = configuration;
  d->context.reset(new BundleContext(d.get()));
  std::shared_ptr<Framework> framework(new Framework(d));
  d->bundle = framework.get();
  core->framework = d.get();
  return framework;
}

// ---- BundleContext ----

Bundle* BundleContext::GetBundle() const { return d_->bundle; }
Bundle* BundleContext::GetBundle(long id) const {
  d_->checkValid();
  return d_->core->bundleById(id);
}
std::vector<Bundle*> BundleContext::GetBundles() const {
  d_->checkValid();
  return d_->core->allBundles();
}

std::vector<Bundle*> BundleContext::InstallBundles(const std::string& location) {
  d_->checkValid();
  return d_->core->install(location);
}

ServiceRegistrationU BundleContext::RegisterService(const InterfaceMapConstPtr& service,
                                                    const ServiceProperties& properties) {
  d_->checkValid();
  return d_->core->registerService(d_, service, properties);
}

std::vector<ServiceReferenceU> BundleContext::GetServiceReferences(const std::string& clazz,
                                                                   const std::string& filter) {
  d_->checkValid();
  // A null filter tells find to accept every candidate without parsing anything.
  if (filter.empty()) return d_->core->find(clazz, nullptr);
  const LDAPFilter parsed(filter);
  return d_->core->find(clazz, &parsed);
}

ServiceReferenceU BundleContext::GetServiceReference(const std::string& clazz) {
  d_->checkValid();
  return d_->core->findBest(clazz);
}

namespace {

const std::shared_ptr<detail::ServiceRegistrationPrivate>& checkedRegistration(
    const ServiceReferenceBase& reference, CoreContext* core) {
  if (!reference) {
    throw std::invalid_argument("The service reference is invalid (default constructed)");
  }
  const auto& reg = CoreContext::registrationOf(reference);
  // The registration holds its core weakly. If that framework is gone, lock gives null, which
  // differs from this core, so the reference is refused as well.
  if (reg->core.lock().get() != core) {
    throw std::invalid_argument("The service reference belongs to another framework");
  }
  // The result refers into the caller's reference and is valid only as long as that lives.
  return reg;
}

}  // namespace

std::shared_ptr<void> BundleContext::GetService(const ServiceReferenceBase& reference) {
  const auto& reg = checkedRegistration(reference, d_->core);
  auto map = d_->core->getService(d_, reg);
  if (!map) return nullptr;
  auto it = map->find(reference.GetInterfaceId());
  if (it == map->end() || !it->second) return nullptr;
  // Points at the service object but shares ownership of the map, whose owner is the use handle.
  // When the last copy goes, the use is given back.
  return std::shared_ptr<void>(map, it->second.get());
}

InterfaceMapConstPtr BundleContext::GetService(const ServiceReferenceU& reference) {
  const auto& reg = checkedRegistration(reference, d_->core);
  return d_->core->getService(d_, reg);
}

ListenerToken BundleContext::AddServiceListener(const ServiceListener& delegate,
                                                const std::string& filter) {
  // With an empty key the listener is never replaced by a later one and is removed by its token.
  return ListenerToken(d_->core->addListener(d_, delegate, nullptr, {}, filter));
}

namespace {
// std::function objects cannot be compared, so a listener is identified by the type of its
// callable. Together with bundle and data this key decides what a later add replaces and a remove
// finds.
std::string delegateKey(const ServiceListener& delegate) {
  return std::string("callable:") + delegate.target_type().name();
}
}  // namespace

void BundleContext::AddServiceListener(const ServiceListener& delegate, void* data,
                                       const std::string& filter) {
  d_->core->addListener(d_, delegate, data, delegateKey(delegate), filter);
}

void BundleContext::RemoveServiceListener(const ServiceListener& delegate, void* data) {
  d_->core->removeListener(d_, data, delegateKey(delegate));
}

ListenerToken BundleContext::addKeyedListener(const ServiceListener& delegate, const void* data,
                                              const std::string& key, const std::string& filter) {
  return ListenerToken(d_->core->addListener(d_, delegate, data, key, filter));
}

void BundleContext::removeKeyedListener(const void* data, const std::string& key) {
  d_->core->removeListener(d_, data, key);
}

void BundleContext::RemoveListener(ListenerToken token) {
  // An empty token, such as a default constructed one, is ignored.
  if (token) d_->core->removeListener(d_, token.Id());
}

}  // namespace us
