/*
 * Keeps a process-wide list of shutdown objects and a count of their live heap allocations, both
 * under one mutex. A registered object belongs to the registry: runShutdown takes the list, calls
 * the shutdown routines last registered first, and then deletes the objects. The class's own
 * operator new and delete keep the count.
 */
#include "services/shutdown.h"

#include <exception>
#include <iostream>
#include <mutex>
#include <new>

namespace {

struct RegistryState {
  std::mutex mutex;
  std::vector<ShutdownObject*> objects;
  std::size_t liveAllocations = 0;
};

RegistryState& registryState() {
  static RegistryState* state = new RegistryState;  // reachable from exit-time code
  return *state;
}

}  // namespace

ShutdownObject::ShutdownObject(const char* name) : name_(name == nullptr ? "" : name) {}
ShutdownObject::~ShutdownObject() = default;

bool ShutdownObject::exitState(bool) const { return true; }
bool ShutdownObject::isOkToExit() const { return true; }
bool ShutdownObject::closeAllWindows() const { return true; }
void ShutdownObject::shutdown() {}
void ShutdownObject::terminate() const {}

void* ShutdownObject::operator new(std::size_t size) {
  // Allocation comes before counting, so a thrown bad_alloc leaves the count unchanged.
  void* pointer = ::operator new(size);
  std::lock_guard<std::mutex> lock(registryState().mutex);
  ++registryState().liveAllocations;
  return pointer;
}

void ShutdownObject::operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(registryState().mutex);
    --registryState().liveAllocations;
  }
  ::operator delete(pointer);
}

// The registry deletes what it is given, so an object must be on the heap and registered once
// only.
void ShutdownRegistry::RegisterObject(ShutdownObject* object) {
  if (object == nullptr) return;
  std::lock_guard<std::mutex> lock(registryState().mutex);
  registryState().objects.push_back(object);
}

void ShutdownRegistry::runShutdown() {
  std::vector<ShutdownObject*> objects;
  {
    std::lock_guard<std::mutex> lock(registryState().mutex);
    // The swap empties the shared list, so a second run repeats nothing and objects registered
    // during shutdown wait for the next run.
    objects.swap(registryState().objects);
  }
  // Outside the lock: a shutdown routine may register or query.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    // A failing routine is reported and the remaining ones still run.
    try {
      (*it)->shutdown();
    } catch (const std::exception& error) {
      std::cerr << "Shutdown of " << (*it)->name() << " failed: " << error.what() << std::endl;
    } catch (...) {
      std::cerr << "Shutdown of " << (*it)->name() << " failed: unknown error" << std::endl;
    }
  }
  // Deletion waits until all routines have run, so a routine can still reach an object that was
  // shut down before it.
  for (ShutdownObject* object : objects) delete object;
}

std::vector<std::string> ShutdownRegistry::registeredNames() {
  std::lock_guard<std::mutex> lock(registryState().mutex);
  std::vector<std::string> names;
  for (const ShutdownObject* object : registryState().objects) names.push_back(object->name());
  return names;
}

std::size_t ShutdownRegistry::liveAllocations() {
  std::lock_guard<std::mutex> lock(registryState().mutex);
  return registryState().liveAllocations;
}
