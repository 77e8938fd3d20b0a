#pragma once

// The application manager of a block diagram, and the factory by which the tool
// gives each diagram one. One thread at a time; errors of the meta-model pass
// out.

#include <memory>
#include <string>

#include "dk/sysarch/topoweave_export.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/model.h"

namespace dk::sysarch {

class Architecture;
namespace design {
class ComponentInterfaceMgr;
}

// The application manager of one block diagram (or a free-standing one made
// by interpreter code): the root model in which the diagram's architecture
// lives, the Architecture built in it, and the diagram's component-interface
// manager once the tool sets one. The manager owns its Architecture and its
// component-interface manager; the root model is shared with every other
// holder of a handle to it.
class TOPOWEAVE_API SystemArchitectureAppMgr {
 public:
  // Uses `model` as the root model, unless it is empty or its element is no
  // longer valid: then a new model (nil uuid) is made. The Architecture is
  // built in the root model. Errors of the meta-model propagate.
  SystemArchitectureAppMgr(const std::wstring& name, kf::zero::Model model);
  ~SystemArchitectureAppMgr();

  SystemArchitectureAppMgr(const SystemArchitectureAppMgr&) = delete;
  SystemArchitectureAppMgr& operator=(const SystemArchitectureAppMgr&) = delete;

  // Never null; valid as long as the manager lives.
  Architecture* getArchitecture() const;

  // The stored pointer itself, so that the caller can test, use or reset it.
  std::unique_ptr<design::ComponentInterfaceMgr>& getComponentInterfaceMgr();
  const std::unique_ptr<design::ComponentInterfaceMgr>& getComponentInterfaceMgr() const;
  // Exchanges the stored manager with `mgr`: afterwards `mgr` holds the
  // previous one (empty if there was none), which the caller disposes of.
  void setComponentInterfaceMgr(std::unique_ptr<design::ComponentInterfaceMgr>& mgr);

  // A new handle of the root model.
  kf::zero::Model getRootModel();
  // The model that owns the Architecture's system model: the root model
  // unless the Architecture was switched to a system model of another model.
  kf::zero::Model testAPI_getRootModel();
  dk::sysarchModel::arch::SystemModel testAPI_getSystemModel() const;

  // Both "Dravnik.SystemArchitecture.internal.ApplicationManager": the
  // interpreter class under which a manager is handed to interpreter code.
  const char* getFullyQualifiedOcosTypeName() const;
  static const char* getOcosTypeName();

  const std::wstring& getName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Registers with the block-diagram tool the factory that gives each diagram
// its manager (named after the diagram, over the model the tool passes or a
// fresh one). The library registers it when it is loaded; calling this again
// is harmless.
TOPOWEAVE_API void installAppMgrFactory();

}  // namespace dk::sysarch
