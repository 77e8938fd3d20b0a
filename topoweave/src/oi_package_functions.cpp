/*
 * Registers two package-level functions that work on a diagram handle: one derives the
 * architecture, the other returns the diagram's system model. Registration ties each name to an
 * invoker and a native function pointer, and the invoker passes the handle on to that function.
 */
#include "dk/sysarch/oi/package_functions.h"

#include "dk/sysarch/system_architecture_functions.h"
#include "ocos/factory/members.h"
#include "oi_binding_support.h"

namespace dk::sysarch::oi {
namespace {

using ocos::factory::Client;
using ocos::factory::InputValue;
using ocos::factory::InvokerData;
using ocos::factory::impl::Invoker;

using Derive = void (*)(double);
using GetModel = dk::sysarchModel::arch::SystemModel (*)(double);

// Both functions are called without an object, so index 0 is already their first argument, unlike
// in the class methods.
constexpr auto kFunction =
    ocos::factory::Static | ocos::factory::Hidden | ocos::factory::Indestructable;

}  // namespace

void registerPackageFunctions(ocos::PackageRegistrar& registrar) {
  registrar.addFunction(ocos::factory::FunctionInfo(
      "deriveSystemArchitecture", kFunction, "",
      Invoker::createSignature("void", "", {"double scalar"}),
      Invoker(invokeDeriveSystemArchitecture,
              InvokerData(static_cast<Derive>(&dk::sysarch::deriveSystemArchitecture)))));
  registrar.addFunction(ocos::factory::FunctionInfo(
      "getArchDataModel", kFunction, "",
      Invoker::createSignature(
          dk::sysarchModel::arch::SystemModel::metaClass().getOcosQualifiedName(), "",
          {"double scalar"}),
      Invoker(invokeGetArchDataModel,
              InvokerData(static_cast<GetModel>(&dk::sysarch::getArchDataModel)))));
}

void invokeDeriveSystemArchitecture(const InvokerData& data, Client&, int&, qxArray*[], int nrhs,
                                    const InputValue prhs[]) {
  // Errors thrown by the native function, such as for a handle of no diagram, pass through to the
  // caller.
  data.get<Derive>()(support::input(nrhs, prhs, 0).number);
}

void invokeGetArchDataModel(const InvokerData& data, Client&, int& nlhs, qxArray* plhs[], int nrhs,
                            const InputValue prhs[]) {
  // The model is fetched before handBack starts, so a refused handle leaves the outputs untouched.
  support::handBack(data.get<GetModel>()(support::input(nrhs, prhs, 0).number),
                    dk::sysarchModel::arch::SystemModel::metaClass(), nlhs, plhs);
}

}  // namespace dk::sysarch::oi
