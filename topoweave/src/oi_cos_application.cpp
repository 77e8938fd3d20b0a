/*
 * Makes the application manager available to interpreter code as a class with a constructor, a
 * property and two model getters. Defining the members stores a native function pointer in each
 * InvokerData, next to the invoker that will use it. When a call arrives, the invoker takes that
 * pointer out again, finds the manager behind the self object, calls it and announces the result.
 * Releasing the interpreter object first withdraws the manager's Architecture from the registry
 * and then leaves the rest to the base class.
 */
#include "dk/sysarch/oi/cos_application.h"

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/oi/cos_architecture.h"
#include "oi_binding_support.h"

namespace dk::sysarch::oi {
namespace {

using ocos::COSNameID;
using ocos::factory::Client;
using ocos::factory::InputValue;
using ocos::factory::InvokerData;
using ocos::factory::impl::Invoker;
namespace arch = dk::sysarchModel::arch;

using Maker = SystemArchitectureAppMgr* (*)(void* storage, const std::wstring& name);
using ArchitectureGetter = Architecture* (SystemArchitectureAppMgr::*)() const;
using SystemModelGetter = arch::SystemModel (SystemArchitectureAppMgr::*)() const;
using RootModelGetter = kf::zero::Model (SystemArchitectureAppMgr::*)();

// A manager with a fresh model of its own.
SystemArchitectureAppMgr* makeAppMgr(void* storage, const std::wstring& name) {
  return support::makeNative<SystemArchitectureAppMgr>(storage, name, kf::zero::Model());
}

}  // namespace

CosApplication::CosApplication()
    : HandleClassInfo("ApplicationManager", "SystemEngineering Application") {}

CosApplication::~CosApplication() = default;

void CosApplication::defineMembers(ocos::factory::ClassDefiner& definer) {
  using ocos::factory::impl::MethodImpl;
  definer.addMethod(ocos::factory::impl::OcosConstructor(
      "ApplicationManager", ocos::factory::DefaultMethodAttributes, "",
      Invoker::createSignature(kClassName, "", {"char"}),
      Invoker(invokeConstructor, InvokerData(&makeAppMgr))));
  definer.addProperty(ocos::factory::impl::PropertyImpl(
      "ArchitectureDescription", CosArchitecture::kClassName, getArchitectureDescription,
      InvokerData(static_cast<ArchitectureGetter>(&SystemArchitectureAppMgr::getArchitecture))));
  // The cast here and the data.get in the invoker name the same alias, so a new signature of the
  // native getter has to be entered in that alias, or this line no longer compiles.
  definer.addMethod(MethodImpl(
      "getSystemModel", support::kMethodAttributes, "",
      Invoker::createSignature(arch::SystemModel::metaClass().getOcosQualifiedName(), kClassName,
                               {}),
      Invoker(invokeGetSystemModel, InvokerData(static_cast<SystemModelGetter>(
                                        &SystemArchitectureAppMgr::testAPI_getSystemModel)))));
  definer.addMethod(MethodImpl(
      "getRootModel", support::kMethodAttributes, "",
      Invoker::createSignature(kf::zero::Model::metaClass().getOcosQualifiedName(), kClassName, {}),
      Invoker(invokeGetRootModel, InvokerData(static_cast<RootModelGetter>(
                                      &SystemArchitectureAppMgr::testAPI_getRootModel)))));
}

void CosApplication::release(ocos::COSInterface& object) {
  // The Architecture is owned by the manager, so its registration is removed while mgr can still
  // be dereferenced; the base release below may end the manager's life. With no native object
  // bound there is nothing to remove.
  if (auto* mgr = static_cast<SystemArchitectureAppMgr*>(object.getBoundNative())) {
    ocos::factory::basic::BindingRegistry::remove(mgr->getArchitecture());
  }
  HandleClassInfo::release(object);
}

void CosApplication::invokeConstructor(const InvokerData& data, Client&, int& nlhs, qxArray* plhs[],
                                       int nrhs, const InputValue prhs[]) {
  // A constructor has no self object, so the name is input 0. A call without inputs throws here,
  // before anything is built.
  const std::wstring name = support::text(support::input(nrhs, prhs, 0));
  // The same storage pointer goes to the maker and to announceConstructed, which compares it with
  // the object to choose between destroying in place and delete.
  void* storage = support::offeredStorage(plhs[0], kClassName);
  SystemArchitectureAppMgr* mgr = data.get<Maker>()(storage, name);
  support::announceConstructed(mgr, storage, kClassName, nlhs, plhs);
}

qxArray* CosApplication::getArchitectureDescription(const InvokerData& data, Client&,
                                                    const qxArray* self) {
  auto* mgr = static_cast<SystemArchitectureAppMgr*>(support::nativeOf(self, kClassName));
  // nativeOf gives null for a released object or one of another class, so the check has to come
  // before the member call.
  ocos::factory::impl::validateSelfPointer(mgr);
  Architecture* architecture = (mgr->*data.get<ArchitectureGetter>())();
  // The manager keeps ownership of the Architecture, which is why release has to take this
  // registration back.
  return ocos::factory::basic::BindingRegistry::announce(architecture,
                                                         COSNameID(CosArchitecture::kClassName));
}

void CosApplication::invokeGetSystemModel(const InvokerData& data, Client&, int& nlhs,
                                          qxArray* plhs[], int nrhs, const InputValue prhs[]) {
  auto* mgr = support::selfOf<SystemArchitectureAppMgr>(nrhs, prhs, kClassName);
  ocos::factory::impl::validateSelfPointer(mgr);
  support::handBack((mgr->*data.get<SystemModelGetter>())(), arch::SystemModel::metaClass(), nlhs,
                    plhs);
}

// The bound getter reaches the model through the Architecture's current system model, so after a
// switch to another system model the result is that one's model.
void CosApplication::invokeGetRootModel(const InvokerData& data, Client&, int& nlhs,
                                        qxArray* plhs[], int nrhs, const InputValue prhs[]) {
  auto* mgr = support::selfOf<SystemArchitectureAppMgr>(nrhs, prhs, kClassName);
  ocos::factory::impl::validateSelfPointer(mgr);
  support::handBack((mgr->*data.get<RootModelGetter>())(), kf::zero::Model::metaClass(), nlhs,
                    plhs);
}

}  // namespace dk::sysarch::oi
