#pragma once

// The interpreter class of an application manager. Called from the
// interpreter's thread only; the interpreter object owns its manager, and
// errors are thrown to the class system that called.

#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dk/sysarch/topoweave_export.h"
#include "ocos/factory/handle_class_info.h"

namespace dk::sysarch::oi {

// The interpreter class "Dravnik.SystemArchitecture.internal.ApplicationManager":
// a free-standing application manager made under a name, owned by its
// interpreter object.
class TOPOWEAVE_API CosApplication
    : public ocos::factory::HandleClassInfo<SystemArchitectureAppMgr, true> {
 public:
  static constexpr const char* kClassName =
      "Dravnik.SystemArchitecture.internal.ApplicationManager";

  CosApplication();
  ~CosApplication() override;

  // The constructor ("char" name), the property ArchitectureDescription, and
  // the methods getSystemModel and getRootModel.
  void defineMembers(ocos::factory::ClassDefiner& definer) override;
  // Unregisters the manager's Architecture before the manager goes, so that
  // an Architecture object read from it fails with the class factory's error
  // instead of reaching a destroyed Architecture.
  void release(ocos::COSInterface& object) override;

  static void invokeConstructor(const ocos::factory::InvokerData& data,
                                ocos::factory::Client& client, int& nlhs, qxArray* plhs[], int nrhs,
                                const ocos::factory::InputValue prhs[]);
  static qxArray* getArchitectureDescription(const ocos::factory::InvokerData& data,
                                             ocos::factory::Client& client, const qxArray* self);
  static void invokeGetSystemModel(const ocos::factory::InvokerData& data,
                                   ocos::factory::Client& client, int& nlhs, qxArray* plhs[],
                                   int nrhs, const ocos::factory::InputValue prhs[]);
  static void invokeGetRootModel(const ocos::factory::InvokerData& data,
                                 ocos::factory::Client& client, int& nlhs, qxArray* plhs[],
                                 int nrhs, const ocos::factory::InputValue prhs[]);
};

}  // namespace dk::sysarch::oi
