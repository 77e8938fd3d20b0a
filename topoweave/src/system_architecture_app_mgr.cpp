/*
 * Owns the architecture state of one diagram: its name, root model, Architecture and an optional
 * component interface manager. A factory installed during static initialisation creates such a
 * manager for a diagram and passes ownership to it, together with the function that destroys it. A
 * caller without a usable model gets a new one, so the Architecture is built over a valid model.
 */
#include "dk/sysarch/system_architecture_app_mgr.h"

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dravnik/dk_root_bd.h"

namespace dk::sysarch {
namespace {

constexpr const char* kOcosTypeName = "Dravnik.SystemArchitecture.internal.ApplicationManager";

// Covers both an empty handle and one whose model has been destroyed. The replacement has the nil
// UUID, so managers made without a model can't be told apart by it.
kf::zero::Model usableModel(kf::zero::Model model) {
  if (model.isValid()) return model;
  return kf::zero::Model::create(kf::zero::nilUuid());
}

// Goes to the diagram along with the manager, so the delete is compiled here, where the class is
// complete.
void destroyManager(SystemArchitectureAppMgr* mgr) { delete mgr; }

void installManager(DKRootBD& diagram, const kf::zero::Model* model) {
  auto mgr = std::make_unique<SystemArchitectureAppMgr>(
      diagram.getName(), model != nullptr ? *model : kf::zero::Model());
  diagram.setAppMgr(mgr.release(), destroyManager);
}

// Every diagram the tool opens once this library is loaded gets a manager.
[[maybe_unused]] const bool factoryInstalled = (installAppMgrFactory(), true);

}  // namespace

struct SystemArchitectureAppMgr::Impl {
  Impl(const std::wstring& n, kf::zero::Model m)
      : name(n),
        rootModel(usableModel(std::move(m))),
        architecture(std::make_unique<Architecture>(rootModel)) {}

  // Members go in reverse order: the interface manager first, then the
  // Architecture (which releases its handles), the model handle, the name.
  std::wstring name;
  // Has to be declared before architecture, whose initialiser reads it; members are initialised in
  // declaration order.
  kf::zero::Model rootModel;
  std::unique_ptr<Architecture> architecture;
  // Null until setComponentInterfaceMgr is called, so users have to check it.
  std::unique_ptr<design::ComponentInterfaceMgr> componentInterfaceMgr;
};

SystemArchitectureAppMgr::SystemArchitectureAppMgr(const std::wstring& name, kf::zero::Model model)
    : impl_(std::make_unique<Impl>(name, std::move(model))) {}

SystemArchitectureAppMgr::~SystemArchitectureAppMgr() = default;

Architecture* SystemArchitectureAppMgr::getArchitecture() const {
  return impl_->architecture.get();
}

std::unique_ptr<design::ComponentInterfaceMgr>&
SystemArchitectureAppMgr::getComponentInterfaceMgr() {
  return impl_->componentInterfaceMgr;
}

const std::unique_ptr<design::ComponentInterfaceMgr>&
SystemArchitectureAppMgr::getComponentInterfaceMgr() const {
  return impl_->componentInterfaceMgr;
}

void SystemArchitectureAppMgr::setComponentInterfaceMgr(
    std::unique_ptr<design::ComponentInterfaceMgr>& mgr) {
  // After the swap the caller's pointer holds the previous manager, or null if there was none; it
  // is destroyed when the caller drops it, not here.
  impl_->componentInterfaceMgr.swap(mgr);
}

kf::zero::Model SystemArchitectureAppMgr::getRootModel() { return impl_->rootModel; }

kf::zero::Model SystemArchitectureAppMgr::testAPI_getRootModel() {
  // Differs from getRootModel once the Architecture has been given a system model of another
  // model: this follows the switch, while the stored handle does not.
  return impl_->architecture->getSystemModel()->getModel();
}

dk::sysarchModel::arch::SystemModel SystemArchitectureAppMgr::testAPI_getSystemModel() const {
  return impl_->architecture->getSystemModel();
}

const char* SystemArchitectureAppMgr::getFullyQualifiedOcosTypeName() const {
  return kOcosTypeName;
}

const char* SystemArchitectureAppMgr::getOcosTypeName() { return kOcosTypeName; }

const std::wstring& SystemArchitectureAppMgr::getName() const { return impl_->name; }

void installAppMgrFactory() { DKRootBD::setAppMgrFactory(installManager); }

}  // namespace dk::sysarch
