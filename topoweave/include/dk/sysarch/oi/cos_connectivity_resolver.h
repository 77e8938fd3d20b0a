#pragma once

// The interpreter class of a connectivity resolver. Called from the
// interpreter's thread only; the interpreter object owns its resolver, and
// errors are thrown to the class system that called.

#include "dk/sysarch/architecture_connectivity_resolver.h"
#include "dk/sysarch/topoweave_export.h"
#include "ocos/factory/handle_class_info.h"

namespace dk::sysarch::oi {

// The interpreter class "Dravnik.SystemArchitecture.internal.ConnResolver": a
// connectivity resolver for a diagram handle, owned by its interpreter object.
class TOPOWEAVE_API CosConnectivityResolver
    : public ocos::factory::HandleClassInfo<ArchitectureConnectivityResolver, true> {
 public:
  static constexpr const char* kClassName = "Dravnik.SystemArchitecture.internal.ConnResolver";

  CosConnectivityResolver();
  ~CosConnectivityResolver() override;

  // The constructor ("double scalar" handle), print,
  // populateComponentDependency, showDetailConnectivity.
  void defineMembers(ocos::factory::ClassDefiner& definer) override;

  // The diagram handle arrives here as a numeric interpreter value, not as a pointer, and is given
  // only once: the methods declared below work on the resolver that was made from it.
  static void invokeConstructor(const ocos::factory::InvokerData& data,
                                ocos::factory::Client& client, int& nlhs, qxArray* plhs[], int nrhs,
                                const ocos::factory::InputValue prhs[]);
  static void invokePrint(const ocos::factory::InvokerData& data, ocos::factory::Client& client,
                          int& nlhs, qxArray* plhs[], int nrhs,
                          const ocos::factory::InputValue prhs[]);
  static void invokePopulateComponentDependency(const ocos::factory::InvokerData& data,
                                                ocos::factory::Client& client, int& nlhs,
                                                qxArray* plhs[], int nrhs,
                                                const ocos::factory::InputValue prhs[]);
  // Like the other handlers it is static, so the resolver has to be reached through the parameters
  // and not through `this`.
  static void invokeShowDetailConnectivity(const ocos::factory::InvokerData& data,
                                           ocos::factory::Client& client, int& nlhs,
                                           qxArray* plhs[], int nrhs,
                                           const ocos::factory::InputValue prhs[]);
};

}  // namespace dk::sysarch::oi
