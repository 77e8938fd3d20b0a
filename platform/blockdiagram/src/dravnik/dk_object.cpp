/*
 * Gives each DKObject a numeric handle for as long as it lives and finds the object again by that
 * number. The constructor registers, the destructor unregisters, and one mutex guards the shared
 * table. The lock covers only the table, so a pointer that was found does not keep its object
 * alive.
 */
#include "dravnik/dk_object.h"

#include <mutex>
#include <unordered_map>

#include "dk_handle_registry.h"

namespace dravnik_internal {
namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<double, DKObject*> objects;
  double next = 1;
};

Registry& registry() {
  // Never destroyed: objects that outlive static destruction still unregister.
  static Registry* r = new Registry();
  return *r;
}

// An exact binary fraction, so that handles are never whole numbers.
constexpr double kHandleFraction = 1.0 / 4096;

}  // namespace

double registerObject(DKObject* object) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The first handle is 1.000244140625 and the next 2.000244140625. Both are exact in binary, so
  // lookup by equality works, and a handle is not reused after its object is gone.
  const double handle = r.next + kHandleFraction;
  r.next += 1;
  r.objects.emplace(handle, object);
  return handle;
}

void unregisterObject(double handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.objects.erase(handle);
}

DKObject* findObject(double handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.objects.find(handle);
  return it == r.objects.end() ? nullptr : it->second;
}

}  // namespace dravnik_internal

DKObject::DKObject() : handle_(dravnik_internal::registerObject(this)) {}

DKObject::~DKObject() { dravnik_internal::unregisterObject(handle_); }

namespace DKGraphicalClasses::DKBlockDiagramAPI {
DKObject* Utility::Handle2DravnikObject(double handle) {
  return dravnik_internal::findObject(handle);
}
}  // namespace DKGraphicalClasses::DKBlockDiagramAPI
