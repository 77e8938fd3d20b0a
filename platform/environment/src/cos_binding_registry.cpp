/*
 * Keeps a process-wide table from a native object's address and class name to the COSInterface
 * that represents it. Announcing an object reuses its live interface or creates and binds a new
 * one, while a constructor's output brings its own interface to be bound. Removing an address
 * unbinds its interfaces under every class name. One mutex guards the table, and bind and unbind
 * run while it is held, so they must not call back into the registry: std::mutex is not recursive.
 */
#include <map>
#include <mutex>
#include <utility>

#include "ocos/cos_array_access.h"
#include "ocos/cos_class_info.h"
#include "ocos/cos_interface.h"
#include "ocos/cos_package.h"
#include "ocos/factory/binding_registry.h"
#include "ocos/factory/invoker.h"

namespace ocos::factory::basic {
namespace {

struct Binding {
  // Weak, so the table does not keep an interface alive; an entry can outlast its object until it
  // is replaced or removed.
  std::weak_ptr<COSInterface> object;
  bool owned = false;
};

struct Table {
  std::mutex mutex;
  std::map<std::pair<const void*, std::string>, Binding> bindings;
};

Table& table() {
  // Allocated and not destroyed, so the table can still be used while static objects are being
  // destroyed at exit.
  static Table* t = new Table;
  return *t;
}

COSClassInfo& classNamed(const COSNameID& className) {
  COSClassInfo* info = COSPackage::findClassByQualifiedName(className.str());
  if (info == nullptr) throw FactoryError("Unknown class " + className.str());
  return *info;
}

}  // namespace

qxArray* BindingRegistry::announce(void* object, const COSNameID& className) {
  bool created = false;
  return announce(object, className, created);
}

qxArray* BindingRegistry::announce(void* object, const COSNameID& className, bool& created) {
  created = false;
  COSClassInfo& info = classNamed(className);
  // Null gives an array without objects and adds no entry, but an unknown class name has already
  // thrown. release hands the array to the caller.
  if (object == nullptr) return qxArray::makeObjects(className.str(), {}).release();
  Table& t = table();
  // Declared outside the locked block: this strong pointer keeps the interface alive until the
  // array is made from it.
  std::shared_ptr<COSInterface> found;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.bindings.find({object, className.str()});
    if (it != t.bindings.end()) found = it->second.object.lock();
    // True both for a missing entry and for one whose interface has expired; the assignment below
    // covers both cases.
    if (!found) {
      found = COSInterface::create(info, false);
      found->bind(object);
      t.bindings[{object, className.str()}] = Binding{found, false};
      created = true;
    }
  }
  return qxArray::makeObjects(className.str(), {found}).release();
}

void BindingRegistry::announceForConstructor(void* object, const COSNameID& className,
                                             qxArray* output, bool owned) {
  COSInterface* target = cosiGetArrayElement(output);
  if (target == nullptr || object == nullptr) {
    throw FactoryError("Constructor of " + className.str() + " has no object to bind");
  }
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  target->bind(object);
  std::shared_ptr<COSInterface> shared = output->getObjects().front();
  t.bindings[{object, className.str()}] = Binding{shared, owned};
}

bool BindingRegistry::remove(void* object) {
  if (object == nullptr) return false;
  Table& t = table();
  // Outlives the locked block, so an interface whose last reference is held here is destroyed
  // after the mutex is released.
  std::vector<std::shared_ptr<COSInterface>> unbound;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    // Keys sort by address first and an empty string sorts before any other, so this lands on the
    // address's first entry, and its other class names follow directly.
    auto it = t.bindings.lower_bound({object, std::string()});
    while (it != t.bindings.end() && it->first.first == object) {
      found = true;
      if (auto o = it->second.object.lock()) unbound.push_back(std::move(o));
      it = t.bindings.erase(it);
    }
    for (auto& o : unbound) o->unbind();
  }
  return found;
}

bool BindingRegistry::isRegistered(const void* object, const COSNameID& className) {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Counts the entry itself, without checking that its interface is still alive.
  return t.bindings.count({object, className.str()}) != 0;
}

std::size_t BindingRegistry::size() {
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.bindings.size();
}

}  // namespace ocos::factory::basic
