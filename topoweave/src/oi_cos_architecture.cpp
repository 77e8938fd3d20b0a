/*
 * Lets interpreter code build an architecture model: add components, add ports to them, connect
 * ports and fetch the system model. Each invoker looks up the self object, converts the remaining
 * inputs, validates self and then calls the member function stored in its InvokerData. The handle
 * that comes back goes through support::handBack, so the caller receives an object of the
 * element's most derived class. Elements returned by one call are the inputs of the next: a
 * component goes into addPort, and two ports go into connectPorts.
 */
#include "dk/sysarch/oi/cos_architecture.h"

#include "oi_binding_support.h"

namespace dk::sysarch::oi {
namespace {

using ocos::factory::Client;
using ocos::factory::InputValue;
using ocos::factory::InvokerData;
using ocos::factory::impl::Invoker;
using ocos::factory::impl::MethodImpl;
namespace arch = dk::sysarchModel::arch;

using AddComponent = arch::Component (Architecture::*)(const std::wstring&);
using AddPort = arch::Port (Architecture::*)(arch::Component, const std::wstring&,
                                             const arch::PortAction&);
using GetSystemModel = arch::SystemModel (Architecture::*)() const;
using ConnectPorts = arch::Connection (Architecture::*)(arch::Port, arch::Port,
                                                        const std::wstring&);

const std::string& nameOf(const kf::zero::meta::Class& type) { return type.getOcosQualifiedName(); }

Architecture* selfOf(int nrhs, const InputValue prhs[]) {
  return support::selfOf<Architecture>(nrhs, prhs, CosArchitecture::kClassName);
}

}  // namespace

CosArchitecture::CosArchitecture()
    : HandleClassInfo("Architecture", "SytemArchitecture Architecture model") {}

CosArchitecture::~CosArchitecture() = default;

void CosArchitecture::defineMembers(ocos::factory::ClassDefiner& definer) {
  // These names serve as return types and as argument types, so what addComponent returns has the
  // class that addPort declares for its first argument, and likewise for ports and connectPorts.
  const std::string& component = nameOf(arch::Component::metaClass());
  const std::string& port = nameOf(arch::Port::metaClass());
  definer.addMethod(MethodImpl("addComponent", support::kMethodAttributes, "",
                               Invoker::createSignature(component, kClassName, {"char"}),
                               Invoker(invokeAddComponent, InvokerData(static_cast<AddComponent>(
                                                               &Architecture::addComponent)))));
  // The signature lists the arguments without the self object, so each sits one index higher in
  // the invoker: component 1, name 2, action 3.
  definer.addMethod(MethodImpl(
      "addPort", support::kMethodAttributes, "",
      Invoker::createSignature(port, kClassName, {component, "char", arch::kPortActionClassName}),
      Invoker(invokeAddPort, InvokerData(static_cast<AddPort>(&Architecture::addPort)))));
  definer.addMethod(
      MethodImpl("getSystemModel", support::kMethodAttributes, "",
                 Invoker::createSignature(nameOf(arch::SystemModel::metaClass()), kClassName, {}),
                 Invoker(invokeGetSystemModel,
                         InvokerData(static_cast<GetSystemModel>(&Architecture::getSystemModel)))));
  definer.addMethod(MethodImpl("connectPorts", support::kMethodAttributes, "",
                               Invoker::createSignature(nameOf(arch::Connection::metaClass()),
                                                        kClassName, {port, port, "char"}),
                               Invoker(invokeConnectPorts, InvokerData(static_cast<ConnectPorts>(
                                                               &Architecture::connectPorts)))));
}

void CosArchitecture::invokeAddComponent(const InvokerData& data, Client&, int& nlhs,
                                         qxArray* plhs[], int nrhs, const InputValue prhs[]) {
  // Self is looked up first but validated after the conversions, so a call with too few inputs
  // reports that error even when self is null. With nrhs 1, reading index 1 throws "Missing input
  // 1".
  Architecture* self = selfOf(nrhs, prhs);
  const std::wstring name = support::text(support::input(nrhs, prhs, 1));
  ocos::factory::impl::validateSelfPointer(self);
  support::handBack((self->*data.get<AddComponent>())(name), arch::Component::metaClass(), nlhs,
                    plhs);
}

void CosArchitecture::invokeAddPort(const InvokerData& data, Client&, int& nlhs, qxArray* plhs[],
                                    int nrhs, const InputValue prhs[]) {
  Architecture* self = selfOf(nrhs, prhs);
  // An object of another class becomes an empty handle here, not an error, so addPort is the one
  // that has to deal with it.
  arch::Component component = support::element<arch::Component>(support::input(nrhs, prhs, 1));
  const std::wstring name = support::text(support::input(nrhs, prhs, 2));
  // An enumeration object whose underlying integers start with 1 gives PortAction(1); a plain
  // number is not of the enumeration class and gives PortAction(0).
  const arch::PortAction action = support::portAction(support::input(nrhs, prhs, 3));
  ocos::factory::impl::validateSelfPointer(self);
  // The returned handle is a temporary that lives until the end of this statement. handBack takes
  // the interpreter object's own reference within that time, before the temporary drops its one.
  support::handBack((self->*data.get<AddPort>())(component, name, action), arch::Port::metaClass(),
                    nlhs, plhs);
}

void CosArchitecture::invokeGetSystemModel(const InvokerData& data, Client&, int& nlhs,
                                           qxArray* plhs[], int nrhs, const InputValue prhs[]) {
  Architecture* self = selfOf(nrhs, prhs);
  // No input besides self is read, so further ones are ignored here and self is the sole thing to
  // check.
  ocos::factory::impl::validateSelfPointer(self);
  support::handBack((self->*data.get<GetSystemModel>())(), arch::SystemModel::metaClass(), nlhs,
                    plhs);
}

void CosArchitecture::invokeConnectPorts(const InvokerData& data, Client&, int& nlhs,
                                         qxArray* plhs[], int nrhs, const InputValue prhs[]) {
  Architecture* self = selfOf(nrhs, prhs);
  // Position alone decides the direction: input 1 is the source and input 2 the destination. All
  // three arguments are converted before connectPorts runs, so a call with three inputs fails at
  // index 3 and leaves the model unchanged.
  arch::Port source = support::element<arch::Port>(support::input(nrhs, prhs, 1));
  arch::Port destination = support::element<arch::Port>(support::input(nrhs, prhs, 2));
  const std::wstring name = support::text(support::input(nrhs, prhs, 3));
  ocos::factory::impl::validateSelfPointer(self);
  support::handBack((self->*data.get<ConnectPorts>())(source, destination, name),
                    arch::Connection::metaClass(), nlhs, plhs);
}

}  // namespace dk::sysarch::oi
