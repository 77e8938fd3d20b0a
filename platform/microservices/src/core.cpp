// The registry: registrations, lookups, use counts and event delivery.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "core.h"
#include "us/usConstants.h"

namespace us::detail {

// Works byte by byte. The cast to unsigned char matters: std::tolower is undefined for a negative
// value other than EOF, which a plain char above 127 can be.
std::string toLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The function-local mutex is shared by all callers, so lines reported from several threads at
// once do not mix. Callers in the registry release its lock first.
void reportError(const std::string& line) {
  static std::mutex outputMutex;
  std::lock_guard<std::mutex> lock(outputMutex);
  std::cerr << line << std::endl;
}

namespace {

// Sorts the value by its exact stored type into one of a few comparison kinds, so a filter need
// not probe the Any on each match. A short 5 and a long 5 both become Signed 5. A type not listed,
// or a null const char*, leaves the kind as it was constructed.
void decode(PropertyEntry& entry) {
  const Any& v = *entry.value;
  const std::type_info& type = v.Type();
  auto setSigned = [&](long long n) {
    entry.kind = PropertyEntry::Signed;
    entry.integer = n;
  };
  auto setUnsigned = [&](unsigned long long n) {
    entry.kind = PropertyEntry::Unsigned;
    entry.natural = n;
  };
  if (type == typeid(std::string)) {
    entry.kind = PropertyEntry::String;
    entry.text = *any_cast<std::string>(&v);
  } else if (type == typeid(int)) {
    setSigned(*any_cast<int>(&v));
  } else if (type == typeid(long)) {
    setSigned(*any_cast<long>(&v));
  } else if (type == typeid(long long)) {
    setSigned(*any_cast<long long>(&v));
  } else if (type == typeid(short)) {
    setSigned(*any_cast<short>(&v));
  } else if (type == typeid(signed char)) {
    setSigned(*any_cast<signed char>(&v));
  } else if (type == typeid(unsigned int)) {
    setUnsigned(*any_cast<unsigned int>(&v));
  } else if (type == typeid(unsigned long)) {
    setUnsigned(*any_cast<unsigned long>(&v));
  } else if (type == typeid(unsigned long long)) {
    setUnsigned(*any_cast<unsigned long long>(&v));
  } else if (type == typeid(unsigned short)) {
    setUnsigned(*any_cast<unsigned short>(&v));
  } else if (type == typeid(unsigned char)) {
    setUnsigned(*any_cast<unsigned char>(&v));
  } else if (type == typeid(double)) {
    entry.kind = PropertyEntry::Real;
    entry.real = *any_cast<double>(&v);
  } else if (type == typeid(float)) {
    entry.kind = PropertyEntry::Real;
    entry.real = *any_cast<float>(&v);
  } else if (type == typeid(bool)) {
    entry.kind = PropertyEntry::Bool;
    entry.integer = *any_cast<bool>(&v);
  } else if (type == typeid(const char*)) {
    if (const char* text = *any_cast<const char*>(&v)) {
      entry.kind = PropertyEntry::String;
      entry.text = text;
    }
  } else if (type == typeid(char)) {
    entry.kind = PropertyEntry::String;
    entry.text = std::string(1, *any_cast<char>(&v));
  }
}

}  // namespace

// Builds the entries once, in the constructor. With exactKeys the keys stay as written, otherwise
// they are lowered: "Color" is stored as "color" and found only under that spelling.
Properties::Properties(ServiceProperties values, bool exactKeys)
    : values_(std::move(values)), exactKeys_(exactKeys) {
  entries_.reserve(values_.size());
  hashes_.reserve(values_.size());
  // Iterates the member and not the parameter, which has been moved from. Each entry keeps a
  // pointer into values_, so that map must not change while the entries are in use.
  for (const auto& [key, value] : values_) {
    PropertyEntry entry;
    entry.key = exactKeys ? key : toLower(key);
    entry.hash = std::hash<std::string>()(entry.key);
    entry.value = &value;
    decode(entry);
    // hashes_ and entries_ grow in step: index i in both describes the same property.
    hashes_.push_back(entry.hash);
    entries_.push_back(std::move(entry));
  }
}

// The key must already be in lower case unless the object was built with exact keys; it is not
// converted here. Returns null when there is no such property.
const Any* Properties::find(const std::string& lowerKey) const {
  const PropertyEntry* entry = find(lowerKey, std::hash<std::string>()(lowerKey));
  return entry ? entry->value : nullptr;
}

// Maps each lowered key to the key as written, so the message can quote both spellings. "Color"
// and "color" both lower to "color", the second emplace fails and the call throws.
void checkCaseVariants(const ServiceProperties& properties) {
  std::unordered_map<std::string, const std::string*> seen;
  for (const auto& entry : properties) {
    auto [it, inserted] = seen.emplace(toLower(entry.first), &entry.first);
    if (!inserted) {
      throw std::invalid_argument("The properties contain case variants of the same key name: " +
                                  *it->second + ", " + entry.first);
    }
  }
}

// ---- listener calls ----

bool ListenerEntry::enter() {
  // The removed check and the entry in `running` happen under one lock, so retire either stops
  // this call or sees it and waits for it. A true result must be paired with leave on the same
  // thread.
  std::lock_guard<std::mutex> lock(callsMutex);
  if (removed) return false;
  running.push_back(std::this_thread::get_id());
  return true;
}

void ListenerEntry::leave() {
  std::lock_guard<std::mutex> lock(callsMutex);
  // Erases one occurrence only: a thread whose listener triggers a nested event is listed once per
  // call in progress.
  running.erase(std::find(running.begin(), running.end(), std::this_thread::get_id()));
  callsDone.notify_all();
}

void ListenerEntry::retire() {
  std::unique_lock<std::mutex> lock(callsMutex);
  // Set before the wait, so no new call can begin while the running ones finish.
  removed = true;
  const auto self = std::this_thread::get_id();
  // Calls on the current thread are not waited for, since a listener that removes itself would
  // otherwise wait for its own return. Once this returns, no other thread is inside the listener.
  callsDone.wait(lock, [&] {
    return std::all_of(running.begin(), running.end(), [&](auto id) { return id == self; });
  });
}

// ---- references and handles ----

ServiceReferenceU CoreContext::makeReference(const std::shared_ptr<ServiceRegistrationPrivate>& reg,
                                             const std::string& interfaceId) {
  // An empty id selects the first interface. The ids were collected from a std::map, so that is
  // the alphabetically smallest, and registerService ensures there is at least one.
  return ServiceReferenceU(
      ServiceReferenceBase(reg, interfaceId.empty() ? reg->interfaces.front() : interfaceId));
}

ServiceRegistrationBase CoreContext::makeRegistration(
    const std::shared_ptr<ServiceRegistrationPrivate>& reg) {
  return ServiceRegistrationBase(reg);
}

namespace {

// A missing ranking, or one that is not an int, long or long long, counts as 0.
int rankingOf(const Properties& props) {
  const Any* ranking = props.find(Constants::SERVICE_RANKING);
  if (!ranking) return 0;
  if (const int* v = any_cast<int>(ranking)) return *v;
  if (const long* v = any_cast<long>(ranking)) return static_cast<int>(*v);
  if (const long long* v = any_cast<long long>(ranking)) return static_cast<int>(*v);
  return 0;
}

// Ranked first: higher ranking, then lower id.
bool ranksBefore(int rankingA, long idA, int rankingB, long idB) {
  // Ranking 5 with id 9 comes before ranking 0 with id 2; at equal ranking id 2 comes before id 9.
  // Ids are unique, so two different services never tie.
  return rankingA != rankingB ? rankingA > rankingB : idA < idB;
}

// For callers that hold the registry lock, under which rankings change.
bool ranksBefore(const ServiceRegistrationPrivate& a, const ServiceRegistrationPrivate& b) {
  return ranksBefore(a.ranking.load(std::memory_order_relaxed), a.id,
                     b.ranking.load(std::memory_order_relaxed), b.id);
}

// The registrant's properties without the keys the framework sets itself;
// std::invalid_argument for keys that differ only in case.
ServiceProperties registrantProperties(const ServiceProperties& properties) {
  checkCaseVariants(properties);
  ServiceProperties values;
  for (const auto& [key, value] : properties) {
    const std::string lower = toLower(key);
    // Compared in lower case, so "Service.ID" is dropped as well and cannot become a case variant
    // of the key the framework adds later. The ranking is not on this list: it belongs to the
    // registrant.
    if (lower != Constants::OBJECTCLASS && lower != Constants::SERVICE_ID &&
        lower != Constants::SERVICE_SCOPE) {
      values.emplace(key, value);
    }
  }
  return values;
}

// One use of a service, held by the pointer GetService returns.
struct UseHandle {
  UseHandle(std::weak_ptr<CoreContext> core, std::shared_ptr<ServiceRegistrationPrivate> reg,
            BundlePrivate* bundle, std::uint64_t generation, InterfaceMapConstPtr map)
      : core(std::move(core)),
        reg(std::move(reg)),
        bundle(bundle),
        generation(generation),
        map(std::move(map)) {}
  // Each handle gives back exactly one use count, so a copy would give it back twice.
  UseHandle(const UseHandle&) = delete;
  UseHandle& operator=(const UseHandle&) = delete;

  // Weak, so a service pointer kept by a client does not keep the registry alive. If the registry
  // is gone, the destructor has nothing to give back.
  std::weak_ptr<CoreContext> core;
  std::shared_ptr<ServiceRegistrationPrivate> reg;
  BundlePrivate* bundle;
  // Identifies the usage record this use was counted in, so that releaseUse can ignore a handle
  // from an earlier record.
  std::uint64_t generation;
  // Keeps the service objects alive for the client even after the registry has dropped its own map
  // on unregistering.
  InterfaceMapConstPtr map;

  ~UseHandle() {
    if (auto c = core.lock()) {
      try {
        c->releaseUse(bundle, reg, generation);
      } catch (...) {
        // releaseUse reports factory errors itself; nothing may leave a
        // destructor.
      }
    }
  }
};

// Call it without the registry lock, since the factory may call back into the framework.
// Exceptions end here as a line on standard error, so a loop over several bundles goes on and
// nothing escapes to the caller.
void callUnget(const std::shared_ptr<ServiceFactory>& factory, BundlePrivate* bundle,
               const std::shared_ptr<ServiceRegistrationPrivate>& reg,
               const InterfaceMapConstPtr& map) {
  try {
    factory->UngetService(bundle->bundle, CoreContext::makeRegistration(reg), map);
  } catch (const std::exception& e) {
    reportError(std::string("ServiceFactory UngetService threw an exception: ") + e.what());
  } catch (...) {
    reportError("ServiceFactory UngetService threw an unknown exception");
  }
}

}  // namespace

// ---- registration ----

ServiceRegistrationU CoreContext::registerService(BundlePrivate* bundle,
                                                  const InterfaceMapConstPtr& service,
                                                  const ServiceProperties& properties) {
  if (!service || service->empty()) {
    throw std::invalid_argument("Can't register empty InterfaceMap as a service");
  }
  std::shared_ptr<ServiceFactory> factory;
  std::vector<std::string> interfaces;
  for (const auto& [id, object] : *service) {
    // "" stands for every interface in lookups; no service can be one.
    if (id.empty()) {
      throw std::invalid_argument("Can't register a service under an empty interface id");
    }
    if (id == FACTORY_INTERFACE_ID) {
      // The cast from void is valid only if the pointer was stored as a ServiceFactory pointer, as
      // MakeInterfaceMap does. Storing a pointer to the derived class directly could give a wrong
      // address.
      factory = std::static_pointer_cast<ServiceFactory>(object);
    } else {
      interfaces.push_back(id);
    }
  }
  if (interfaces.empty()) {
    throw std::invalid_argument(
        "The interface map names no interface to register the service under");
  }
  // A factory key holding a null pointer leaves `factory` empty, just as a missing key does; count
  // tells the two apart.
  if (service->count(FACTORY_INTERFACE_ID) && !factory) {
    throw std::invalid_argument("The service factory in the interface map is null");
  }
  // A factory registration maps its interface ids to null on purpose, so only plain services are
  // checked.
  if (!factory) {
    for (const auto& [id, object] : *service) {
      if (!object) {
        throw std::invalid_argument("Can't register a null service object for interface " + id);
      }
    }
  }
  ServiceProperties values = registrantProperties(properties);
  values[Constants::OBJECTCLASS] = interfaces;
  // Wrapped in std::string so that the Any holds the type documented for this key and not a const
  // char*.
  values[Constants::SERVICE_SCOPE] =
      std::string(factory ? Constants::SCOPE_BUNDLE : Constants::SCOPE_SINGLETON);

  auto reg = std::make_shared<ServiceRegistrationPrivate>();
  // Weak, because the registry owns its registrations; a strong pointer back would form a cycle.
  reg->core = weak_from_this();
  reg->bundle = bundle;
  reg->interfaces = interfaces;
  reg->service = service;
  reg->factory = factory;

  std::shared_ptr<const ListenerList> snapshot;
  std::shared_ptr<const Properties> props;
  {
    std::lock_guard<std::mutex> lock(mutex);
    bundle->checkValid();
    // The id is taken under the same lock that appends the registration, so `registrations` stays
    // in ascending id order. It must enter `values` before the Properties object is built, which
    // is const from then on.
    reg->id = nextServiceId++;
    values[Constants::SERVICE_ID] = reg->id;
    props = std::make_shared<const Properties>(std::move(values));
    reg->props = props;
    reg->ranking = rankingOf(*props);
    // The index entries carry a raw pointer to properties that reg->props owns. Whoever replaces
    // reg->props must update these pointers under the same lock, as setProperties does.
    registrations.push_back({reg, reg->props.get()});
    for (const auto& id : interfaces) byInterface[id].push_back({reg, reg->props.get()});
    // A published listener list is not altered in place; adding or removing puts a new list in its
    // stead. Holding this pointer is therefore enough to walk the list after the lock is released.
    snapshot = listeners;
  }
  // The properties as registered, even if SetProperties on another thread
  // replaces them meanwhile.
  deliver(snapshot, ServiceEvent::REGISTERED, makeReference(reg, {}), *props, nullptr);
  return ServiceRegistrationU(makeRegistration(reg));
}

void CoreContext::setProperties(const std::shared_ptr<ServiceRegistrationPrivate>& reg,
                                const ServiceProperties& properties) {
  // Checked before the lock and before any change, so keys that differ only in case throw and
  // leave the old properties in force.
  const ServiceProperties checked = registrantProperties(properties);
  std::shared_ptr<const ListenerList> snapshot;
  std::shared_ptr<const Properties> before, after;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (reg->state != ServiceRegistrationPrivate::State::Registered) {
      throw std::logic_error(
          "ServiceRegistrationBase::SetProperties: The service has been unregistered");
    }
    // Keeps the old properties alive past the swap: deliver compares both sets to choose between
    // MODIFIED and MODIFIED_ENDMATCH.
    before = reg->props;
    ServiceProperties values = checked;
    for (const char* key :
         {Constants::OBJECTCLASS, Constants::SERVICE_ID, Constants::SERVICE_SCOPE}) {
      // Carries over the three keys the framework owns; registerService set them, so find does not
      // return null here. All others are replaced: a service registered with ranking 10 falls back
      // to 0 if the new map gives no ranking.
      values[key] = *before->find(key);
    }
    after = std::make_shared<const Properties>(std::move(values));
    {
      // Taken inside the registry lock, and that order must be kept. Since the write holds both
      // locks, a reader needs only one of them.
      std::lock_guard<std::mutex> propsLock(reg->propsMutex);
      reg->props = after;
    }
    reg->ranking = rankingOf(*after);
    // Without this the index would still point at the old properties, which are freed once
    // `before` goes.
    auto refresh = [&](Index& index) {
      for (auto& entry : index) {
        if (entry.reg == reg) entry.props = after.get();
      }
    };
    refresh(registrations);
    for (const auto& id : reg->interfaces) refresh(byInterface[id]);
    snapshot = listeners;
  }
  deliver(snapshot, ServiceEvent::MODIFIED, makeReference(reg, {}), *after, before.get());
}

void CoreContext::unregister(const std::shared_ptr<ServiceRegistrationPrivate>& reg) {
  std::shared_ptr<const ListenerList> snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The check and the change of state share one lock, so of several concurrent calls one
    // proceeds and the others throw.
    if (reg->state != ServiceRegistrationPrivate::State::Registered) {
      throw std::logic_error("Service already unregistered.");
    }
    reg->state = ServiceRegistrationPrivate::State::Unregistering;
    auto isReg = [&](const Indexed& entry) { return entry.reg == reg; };
    // The result of find_if is used unchecked: a service in state Registered is present in
    // `registrations` and in the list of each of its interfaces.
    registrations.erase(std::find_if(registrations.begin(), registrations.end(), isReg));
    for (const auto& id : reg->interfaces) {
      auto& list = byInterface[id];
      list.erase(std::find_if(list.begin(), list.end(), isReg));
      // Empty lists are removed because findBest relies on a found list having at least one entry.
      // `list` must not be used after this.
      if (list.empty()) byInterface.erase(id);
    }
    snapshot = listeners;
  }
  // Listeners may still get the service while it is being withdrawn.
  deliver(snapshot, ServiceEvent::UNREGISTERING, makeReference(reg, {}), *reg->properties(),
          nullptr);

  // Whatever the registry lets go of here is dropped after its lock is
  // released: the last reference to a service or factory runs user code.
  std::vector<std::pair<BundlePrivate*, InterfaceMapConstPtr>> users;
  std::vector<InterfaceMapConstPtr> unused;
  std::shared_ptr<ServiceFactory> factory;
  InterfaceMapConstPtr service;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the same lock as the sweep below, so getService cannot add a use that the sweep
    // would miss.
    reg->state = ServiceRegistrationPrivate::State::Unregistered;
    for (auto it = reg->usages.begin(); it != reg->usages.end();) {
      // A busy record belongs to a factory call in progress: that caller
      // sees the new state and gives the service back itself.
      if (!it->second.busy) {
        if (it->second.count > 0) {
          users.emplace_back(it->first, std::move(it->second.map));
        } else {
          unused.push_back(std::move(it->second.map));
        }
        it = reg->usages.erase(it);
      } else {
        ++it;
      }
    }
    // Clients that still hold a pointer keep their objects through their UseHandle. When they let
    // go, releaseUse finds no usage record and returns, so UngetService is not called a second
    // time.
    service = std::move(reg->service);
    factory = std::move(reg->factory);
  }
  if (factory) {
    for (const auto& [bundle, map] : users) callUnget(factory, bundle, reg, map);
  }
}

// ---- lookup ----

std::vector<ServiceReferenceU> CoreContext::find(const std::string& clazz,
                                                 const LDAPFilter* filter) {
  // Each ranking as read under the lock: SetProperties may change the live
  // one while the matches are sorted, and the sort needs an order that holds
  // still.
  struct Match {
    int ranking;
    long id;
    std::shared_ptr<ServiceRegistrationPrivate> reg;
  };
  std::vector<Match> matches;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const Index* candidates = &registrations;
    if (!clazz.empty()) {
      auto it = byInterface.find(clazz);
      if (it == byInterface.end()) return {};
      candidates = &it->second;
    }
    // The raw `props` pointers are valid only under the lock, so filters are evaluated here. Each
    // match copies the shared pointer and so survives an unregister that follows.
    for (const auto& [reg, props] : *candidates) {
      if (!filter || filter->MatchLookup(*props)) {
        matches.push_back({reg->ranking.load(std::memory_order_relaxed), reg->id, reg});
      }
    }
  }
  std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    return ranksBefore(a.ranking, a.id, b.ranking, b.id);
  });
  std::vector<ServiceReferenceU> result;
  result.reserve(matches.size());
  for (const auto& match : matches) result.push_back(makeReference(match.reg, clazz));
  return result;
}

ServiceReferenceU CoreContext::findBest(const std::string& clazz) {
  std::shared_ptr<ServiceRegistrationPrivate> best;
  {
    // A linear scan: the lists are in order of registration, not ranking, since a ranking can
    // change at any SetProperties.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = byInterface.find(clazz);
    if (it == byInterface.end()) return {};
    for (const auto& [reg, props] : it->second) {
      if (!best || ranksBefore(*reg, *best)) best = reg;
    }
  }
  // `best` is set here, because byInterface keeps no empty lists.
  return makeReference(best, clazz);
}

// ---- use counts ----

std::shared_ptr<const InterfaceMap> CoreContext::getService(
    BundlePrivate* bundle, const std::shared_ptr<ServiceRegistrationPrivate>& reg) {
  using State = ServiceRegistrationPrivate::State;
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mutex);
  bundle->checkValid();
  // Counts one use and returns a pointer that addresses the map but shares ownership of the
  // UseHandle. When its last copy goes, the handle's destructor gives the use back. Call it with
  // the lock held and usage.map set.
  auto handle = [&](Usage& usage) {
    ++usage.count;
    // Numbered once per record; 0 means not numbered yet. If a bundle's record 7 is swept and the
    // bundle gets the service again as record 8, a late release for 7 leaves the count of 8 alone.
    if (usage.generation == 0) usage.generation = nextGeneration++;
    auto use =
        std::make_shared<UseHandle>(weak_from_this(), reg, bundle, usage.generation, usage.map);
    return std::shared_ptr<const InterfaceMap>(use, use->map.get());
  };
  // Everything is looked up again after each wait: meanwhile the service may have been withdrawn
  // or the usage record erased.
  for (;;) {
    // Must come before the factory test: unregister moves the factory out, and a withdrawn factory
    // service would then look like a plain one. A service that is still Unregistering passes, so
    // listeners can get it.
    if (reg->state == State::Unregistered) return nullptr;
    Usage& usage = reg->usages[bundle];
    if (!reg->factory) {
      usage.map = reg->service;
      return handle(usage);
    }
    if (!usage.busy) break;
    // This thread is already inside the factory call for the same bundle, so waiting would never
    // end.
    if (usage.busyThread == self) {
      lock.unlock();
      reportError("ServiceFactory recursion: the factory of service " + std::to_string(reg->id) +
                  " asked for its own service for bundle " + bundle->symbolicName);
      return nullptr;
    }
    reg->usageChanged.wait(lock);
  }
  {
    Usage& usage = reg->usages[bundle];
    // Another request has already fetched the map, so it is shared and the factory is not called
    // again.
    if (usage.count > 0) return handle(usage);
    // Marks the record before the lock is released: other threads asking for the same bundle wait,
    // and the sweeps leave the record in place.
    usage.busy = true;
    usage.busyThread = self;
  }
  // A copy of its own, since unregister may move reg->factory away during the call.
  auto factory = reg->factory;
  lock.unlock();

  InterfaceMapConstPtr map;
  std::string error;
  try {
    map = factory->GetService(bundle->bundle, makeRegistration(reg));
    std::string missing;
    for (const auto& id : reg->interfaces) {
      // An id mapped to a null object counts as missing. With ids "a" and "b", a null map yields
      // "a, b" and a map with only "a" yields "b".
      if (!map || !map->count(id) || !map->at(id)) missing += (missing.empty() ? "" : ", ") + id;
    }
    if (!missing.empty()) {
      error = "ServiceFactory produced an object that did not implement: " + missing;
    }
  } catch (const std::exception& e) {
    error = std::string("ServiceFactory threw an exception: ") + e.what();
  } catch (...) {
    error = "ServiceFactory threw an unknown exception";
  }

  lock.lock();
  Usage& usage = reg->usages[bundle];
  usage.busy = false;
  // Waiters run once the lock is released. After a success they share the cached map; after a
  // failure the next one calls the factory itself.
  reg->usageChanged.notify_all();
  if (!error.empty() || reg->state == State::Unregistered) {
    if (usage.count == 0) reg->usages.erase(bundle);
    lock.unlock();
    if (!error.empty()) {
      reportError(error + " (service " + std::to_string(reg->id) + ", bundle " +
                  bundle->symbolicName + ")");
    } else {
      // Withdrawn while the factory ran: the sweep skipped this use.
      callUnget(factory, bundle, reg, map);
    }
    return nullptr;
  }
  usage.map = map;
  auto result = handle(usage);
  // The locals (factory, map) go after the lock.
  lock.unlock();
  return result;
}

void CoreContext::releaseUse(BundlePrivate* bundle,
                             const std::shared_ptr<ServiceRegistrationPrivate>& reg,
                             std::uint64_t generation) {
  // Declared before any lock, so that a last reference to the service or its
  // factory goes (running user destructors) after the lock is released.
  InterfaceMapConstPtr map;
  std::shared_ptr<ServiceFactory> factory;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = reg->usages.find(bundle);
    // Nothing to give back if unregister or cleanupBundle has already swept the record, or if it
    // has since been replaced by one of another generation.
    if (it == reg->usages.end() || it->second.generation != generation || it->second.count == 0) {
      return;
    }
    Usage& usage = it->second;
    // After two gets the count is 2: the first release makes it 1 and stops here, the second makes
    // it 0 and goes on to give the service back.
    if (--usage.count > 0) return;
    map = std::move(usage.map);
    if (!reg->factory) {
      reg->usages.erase(it);
      return;
    }
    // Holds the record while UngetService runs unlocked, so a new request from this bundle waits
    // until the old object is returned. A request made from within UngetService on this thread is
    // refused as recursion.
    usage.busy = true;
    usage.busyThread = std::this_thread::get_id();
    factory = reg->factory;
  }
  callUnget(factory, bundle, reg, map);
  std::lock_guard<std::mutex> lock(mutex);
  // Erased only after the factory has returned; the next request starts a new record with a new
  // generation.
  reg->usages.erase(bundle);
  reg->usageChanged.notify_all();
}

void CoreContext::cleanupBundle(BundlePrivate* bundle) {
  // What it registered.
  std::vector<std::shared_ptr<ServiceRegistrationPrivate>> own;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Collected first, because unregister takes the same lock and erases from this list.
    for (const auto& [reg, props] : registrations) {
      if (reg->bundle == bundle) own.push_back(reg);
    }
  }
  for (const auto& reg : own) {
    try {
      unregister(reg);
    } catch (const std::logic_error&) {
      // Withdrawn meanwhile by its registrant.
    }
  }
  // What it holds.
  std::vector<std::tuple<std::shared_ptr<ServiceRegistrationPrivate>,
                         std::shared_ptr<ServiceFactory>, InterfaceMapConstPtr>>
      held;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [reg, props] : registrations) {
      auto it = reg->usages.find(bundle);
      // A busy record belongs to the thread that is calling the factory, which settles it itself.
      if (it == reg->usages.end() || it->second.busy) continue;
      // However many uses the bundle holds, the factory gets one UngetService. Pointers still held
      // become harmless to the count, as their record is gone.
      if (it->second.count > 0 && reg->factory)
        held.emplace_back(reg, reg->factory, it->second.map);
      reg->usages.erase(it);
    }
  }
  for (const auto& [reg, factory, map] : held) callUnget(factory, bundle, reg, map);
  // Its listeners.
  std::vector<std::shared_ptr<ListenerEntry>> removed;
  {
    // Comes after the withdrawals above, so the bundle's own listeners still hear its services go.
    std::lock_guard<std::mutex> lock(mutex);
    auto next = std::make_shared<ListenerList>();
    for (const auto& entry : *listeners) {
      (entry->bundle == bundle ? removed : *next).push_back(entry);
    }
    listeners = next;
  }
  // Done without the registry lock: retire may wait for a listener on another thread, and that
  // listener may itself need the lock to finish.
  retireListeners(std::move(removed));
}

// ---- listeners ----

std::uint64_t CoreContext::addListener(BundlePrivate* bundle, const ServiceListener& listener,
                                       const void* data, const std::string& key,
                                       const std::string& filter) {
  auto entry = std::make_shared<ListenerEntry>();
  // Parsed before anything is published, so a malformed filter throws and leaves the list as it
  // was. An empty text leaves a null filter, which deliver takes as matching every service.
  if (!filter.empty()) entry->filter = LDAPFilter(filter);
  // A listener replaced under the same key; retired after the lock.
  std::shared_ptr<ListenerEntry> replaced;
  entry->listener = listener;
  entry->bundle = bundle;
  entry->data = data;
  entry->key = key;
  {
    std::lock_guard<std::mutex> lock(mutex);
    bundle->checkValid();
    entry->token = nextToken++;
    auto next = std::make_shared<ListenerList>(*listeners);
    // Listeners with an empty key do not replace each other; each is appended with its own token.
    if (!key.empty()) {
      // The same key again replaces the filter (and the callable).
      for (auto& existing : *next) {
        if (existing->bundle == bundle && existing->data == data && existing->key == key) {
          // The replacement takes over the old token and the old place in the list, so a token
          // handed out earlier still removes it and the order of delivery is unchanged.
          entry->token = existing->token;
          replaced = std::exchange(existing, entry);
          break;
        }
      }
    }
    if (!replaced) next->push_back(entry);
    listeners = next;
  }
  if (replaced) replaced->retire();
  return entry->token;
}

void CoreContext::removeListener(BundlePrivate* bundle, const void* data, const std::string& key) {
  std::vector<std::shared_ptr<ListenerEntry>> removed;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto next = std::make_shared<ListenerList>();
    for (const auto& entry : *listeners) {
      // Listeners are identified by data and key because std::function objects cannot be compared
      // with each other.
      const bool match = entry->bundle == bundle && entry->data == data && entry->key == key;
      (match ? removed : *next).push_back(entry);
    }
    if (removed.empty()) return;
    listeners = next;
  }
  retireListeners(std::move(removed));
}

void CoreContext::removeListener(BundlePrivate* bundle, std::uint64_t token) {
  std::vector<std::shared_ptr<ListenerEntry>> removed;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto next = std::make_shared<ListenerList>();
    for (const auto& entry : *listeners) {
      // The bundle must match too, so a token passed with another bundle removes nothing.
      const bool match = entry->bundle == bundle && entry->token == token;
      (match ? removed : *next).push_back(entry);
    }
    if (removed.empty()) return;
    listeners = next;
  }
  retireListeners(std::move(removed));
}

void CoreContext::retireListeners(std::vector<std::shared_ptr<ListenerEntry>> removed) {
  for (const auto& entry : removed) entry->retire();
}

void CoreContext::deliver(const std::shared_ptr<const ListenerList>& snapshot,
                          ServiceEvent::Type type, const ServiceReferenceBase& reference,
                          const Properties& props, const Properties* oldProps) {
  for (const auto& entry : *snapshot) {
    ServiceEvent::Type sent = type;
    // A null filter would match nothing by itself, so its absence is tested first and means that
    // every event is wanted.
    const bool matches = !entry->filter || entry->filter.MatchLookup(props);
    if (oldProps) {
      if (!matches) {
        // With the filter (color=red), red to blue sends MODIFIED_ENDMATCH, blue to green sends
        // nothing, and blue to red sends a plain MODIFIED. The filter is not null here, or
        // `matches` would be true.
        if (!entry->filter.MatchLookup(*oldProps)) continue;
        sent = ServiceEvent::MODIFIED_ENDMATCH;
      }
    } else if (!matches) {
      continue;
    }
    // Skips a listener that was removed after the snapshot was taken.
    if (!entry->enter()) continue;
    try {
      entry->listener(ServiceEvent(sent, reference));
    } catch (const std::exception& e) {
      reportError(std::string("A service listener threw an exception: ") + e.what());
    } catch (...) {
      reportError("A service listener threw an unknown exception");
    }
    // Reached after an exception too, since both handlers above swallow it; otherwise retire would
    // wait forever for this call.
    entry->leave();
  }
}

}  // namespace us::detail
