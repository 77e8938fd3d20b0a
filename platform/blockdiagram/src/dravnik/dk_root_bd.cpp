/*
 * Implements the root of a block diagram, which owns its top graph and an optional application
 * manager with its own deleter. A process-wide factory, set once for all diagrams and guarded by a
 * mutex, is what installAppMgr calls to supply a manager.
 */
#include "dravnik/dk_root_bd.h"

#include <mutex>
#include <stdexcept>

namespace {

struct FactorySlot {
  std::mutex mutex;
  DKRootBD::AppMgrFactory factory;
};

FactorySlot& factorySlot() {
  // Never freed, so the slot can still be used while other static objects are destroyed at exit.
  static FactorySlot* slot = new FactorySlot();
  return *slot;
}

}  // namespace

void DKRootBD::AppMgrHolder::operator()(AppMgr* mgr) const {
  if (mgr != nullptr && deleter != nullptr) deleter(mgr);
}

DKRootBD::DKRootBD(std::wstring name)
    : name_(std::move(name)), top_(new dkGraph(this, nullptr)), appMgr_(nullptr, AppMgrHolder{}) {}

DKRootBD::~DKRootBD() {
  // The manager goes before the graph, so its deleter can still reach the diagram's contents.
  destroyAppMgr();
  top_.reset();
}

DKRootBD* DKRootBD::Handle2BlockDiagram(double handle) {
  DKObject* object = DKGraphicalClasses::DKBlockDiagramAPI::Utility::Handle2DravnikObject(handle);
  if (object == nullptr || object->getObjectKind() != DK_DIAGRAM_OBJECT) return nullptr;
  return static_cast<DKRootBD*>(object);
}

void DKRootBD::setAppMgr(AppMgr* mgr, AppMgrDeleter deleter) {
  // Checked before anything is destroyed, so a refused call keeps the old manager. A null manager
  // needs no deleter and just clears the current one.
  if (mgr != nullptr && deleter == nullptr) {
    throw std::invalid_argument("setAppMgr: a manager needs its deleter");
  }
  // The old manager goes first, so it never sees the new one installed.
  destroyAppMgr();
  appMgr_ = std::unique_ptr<AppMgr, AppMgrHolder>(mgr, AppMgrHolder{deleter});
}

void DKRootBD::destroyAppMgr() { appMgr_.reset(); }

void DKRootBD::setAppMgrFactory(AppMgrFactory factory) {
  FactorySlot& slot = factorySlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.factory = std::move(factory);
}

bool DKRootBD::hasAppMgrFactory() {
  FactorySlot& slot = factorySlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return static_cast<bool>(slot.factory);
}

void DKRootBD::installAppMgr(const kf::zero::Model* model) {
  AppMgrFactory factory;
  {
    FactorySlot& slot = factorySlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Copied so that the call happens without the lock; a factory that itself calls
    // setAppMgrFactory or hasAppMgrFactory would otherwise deadlock.
    factory = slot.factory;
  }
  if (factory) factory(*this, model);
}
