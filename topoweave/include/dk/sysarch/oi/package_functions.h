#pragma once

// The two functions of the interpreter package, each taking a diagram handle.
// Called from the interpreter's thread only; errors are thrown to the class
// system that called.

#include "dk/sysarch/topoweave_export.h"
#include "ocos/cos_package.h"
#include "ocos/factory/invoker.h"

namespace dk::sysarch::oi {

// Adds deriveSystemArchitecture and getArchDataModel (Static, Hidden,
// Indestructable; one "double scalar" diagram handle each) to the package.
TOPOWEAVE_API void registerPackageFunctions(ocos::PackageRegistrar& registrar);

// There is no object behind this call: the diagram is identified solely by the handle in `prhs`.
TOPOWEAVE_API void invokeDeriveSystemArchitecture(const ocos::factory::InvokerData& data,
                                                  ocos::factory::Client& client, int& nlhs,
                                                  qxArray* plhs[], int nrhs,
                                                  const ocos::factory::InputValue prhs[]);
TOPOWEAVE_API void invokeGetArchDataModel(const ocos::factory::InvokerData& data,
                                          ocos::factory::Client& client, int& nlhs, qxArray* plhs[],
                                          int nrhs, const ocos::factory::InputValue prhs[]);

}  // namespace dk::sysarch::oi
