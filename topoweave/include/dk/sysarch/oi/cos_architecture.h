#pragma once

// The interpreter class of an Architecture. Called from the interpreter's
// thread only; the Architecture stays owned by its application manager, and
// errors are thrown to the class system that called.

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/topoweave_export.h"
#include "ocos/factory/handle_class_info.h"

namespace dk::sysarch::oi {

// The interpreter class "Dravnik.SystemArchitecture.internal.Architecture": a
// view of the Architecture of one application manager, which owns it. It has
// no interpreter constructor; objects come from ArchitectureDescription.
class TOPOWEAVE_API CosArchitecture : public ocos::factory::HandleClassInfo<Architecture, false> {
 public:
  static constexpr const char* kClassName = "Dravnik.SystemArchitecture.internal.Architecture";

  CosArchitecture();
  ~CosArchitecture() override;

  // addComponent, addPort, getSystemModel, connectPorts.
  void defineMembers(ocos::factory::ClassDefiner& definer) override;

  // A static handler has no CosArchitecture instance, so whatever it works on must arrive through
  // its parameters. `nlhs` is a reference that a handler can change for its caller, while `nrhs`
  // is a copy.
  static void invokeAddComponent(const ocos::factory::InvokerData& data,
                                 ocos::factory::Client& client, int& nlhs, qxArray* plhs[],
                                 int nrhs, const ocos::factory::InputValue prhs[]);
  static void invokeAddPort(const ocos::factory::InvokerData& data, ocos::factory::Client& client,
                            int& nlhs, qxArray* plhs[], int nrhs,
                            const ocos::factory::InputValue prhs[]);
  static void invokeGetSystemModel(const ocos::factory::InvokerData& data,
                                   ocos::factory::Client& client, int& nlhs, qxArray* plhs[],
                                   int nrhs, const ocos::factory::InputValue prhs[]);
  static void invokeConnectPorts(const ocos::factory::InvokerData& data,
                                 ocos::factory::Client& client, int& nlhs, qxArray* plhs[],
                                 int nrhs, const ocos::factory::InputValue prhs[]);
};

}  // namespace dk::sysarch::oi
