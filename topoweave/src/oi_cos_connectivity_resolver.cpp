/*
 * Gives interpreter code a connectivity resolver that it creates from a numeric handle and then
 * drives through methods without results. The constructor builds the native object in the storage
 * offered by the output, or on the heap, and registers it for output 0. The other invokers find
 * that object again through input 0, validate it and call the member function kept in their
 * InvokerData. The state between calls lives in the native resolver; the binding keeps none of its
 * own.
 */
#include "dk/sysarch/oi/cos_connectivity_resolver.h"

#include "oi_binding_support.h"

namespace dk::sysarch::oi {
namespace {

using ocos::factory::Client;
using ocos::factory::InputValue;
using ocos::factory::InvokerData;
using ocos::factory::impl::Invoker;
using ocos::factory::impl::MethodImpl;
using Resolver = ArchitectureConnectivityResolver;

using Maker = Resolver* (*)(void* storage, double handle);
using Print = void (Resolver::*)() const;
using Populate = void (Resolver::*)();
using ShowDetail = void (Resolver::*)(bool);

// A plain function, because the address of a C++ constructor can't be taken and InvokerData needs
// a pointer to store.
Resolver* makeResolver(void* storage, double handle) {
  return support::makeNative<Resolver>(storage, handle);
}

Resolver* selfOf(int nrhs, const InputValue prhs[]) {
  return support::selfOf<Resolver>(nrhs, prhs, CosConnectivityResolver::kClassName);
}

}  // namespace

CosConnectivityResolver::CosConnectivityResolver()
    : HandleClassInfo("ConnResolver", "SystemEngineering ArchitectureConnectivityResolver") {}

CosConnectivityResolver::~CosConnectivityResolver() = default;

void CosConnectivityResolver::defineMembers(ocos::factory::ClassDefiner& definer) {
  // The constructor gets the default attributes and not support::kMethodAttributes, since that set
  // is for methods called on an existing self object.
  definer.addMethod(ocos::factory::impl::OcosConstructor(
      "ConnResolver", ocos::factory::DefaultMethodAttributes, "",
      Invoker::createSignature(kClassName, "", {"double scalar"}),
      Invoker(invokeConstructor, InvokerData(&makeResolver))));
  definer.addMethod(MethodImpl(
      "print", support::kMethodAttributes, "", Invoker::createSignature("void", kClassName, {}),
      Invoker(invokePrint, InvokerData(static_cast<Print>(&Resolver::print)))));
  definer.addMethod(MethodImpl(
      "populateComponentDependency", support::kMethodAttributes, "",
      Invoker::createSignature("void", kClassName, {}),
      Invoker(invokePopulateComponentDependency,
              InvokerData(static_cast<Populate>(&Resolver::populateComponentDependency)))));
  definer.addMethod(
      MethodImpl("showDetailConnectivity", support::kMethodAttributes, "",
                 Invoker::createSignature("void", kClassName, {"logical scalar"}),
                 Invoker(invokeShowDetailConnectivity,
                         InvokerData(static_cast<ShowDetail>(&Resolver::showDetailConnectivity)))));
}

void CosConnectivityResolver::invokeConstructor(const InvokerData& data, Client&, int& nlhs,
                                                qxArray* plhs[], int nrhs,
                                                const InputValue prhs[]) {
  const double handle = support::input(nrhs, prhs, 0).number;
  void* storage = support::offeredStorage(plhs[0], kClassName);
  // If the Resolver constructor throws, nothing has been registered yet and the language itself
  // frees memory taken by new. A failure after this line is handled by announceConstructed, which
  // destroys the finished object.
  Resolver* resolver = data.get<Maker>()(storage, handle);
  support::announceConstructed(resolver, storage, kClassName, nlhs, plhs);
}

// The output parameters stay unnamed because the signature is void; the output count is left as
// the caller set it.
void CosConnectivityResolver::invokePrint(const InvokerData& data, Client&, int&, qxArray*[],
                                          int nrhs, const InputValue prhs[]) {
  Resolver* self = selfOf(nrhs, prhs);
  ocos::factory::impl::validateSelfPointer(self);
  (self->*data.get<Print>())();
}

void CosConnectivityResolver::invokePopulateComponentDependency(const InvokerData& data, Client&,
                                                                int&, qxArray*[], int nrhs,
                                                                const InputValue prhs[]) {
  // selfOf yields null when there are no inputs or the object has been released, so nothing may be
  // called through it before the next line has run.
  Resolver* self = selfOf(nrhs, prhs);
  ocos::factory::impl::validateSelfPointer(self);
  (self->*data.get<Populate>())();
}

void CosConnectivityResolver::invokeShowDetailConnectivity(const InvokerData& data, Client&, int&,
                                                           qxArray*[], int nrhs,
                                                           const InputValue prhs[]) {
  Resolver* self = selfOf(nrhs, prhs);
  // Any nonzero word counts as true: 0 gives false, 1 and 2 both give true. The flag is input 1,
  // as self takes index 0.
  const bool showDetail = support::input(nrhs, prhs, 1).word != 0;
  ocos::factory::impl::validateSelfPointer(self);
  (self->*data.get<ShowDetail>())(showDetail);
}

}  // namespace dk::sysarch::oi
