#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dravnik/dk_graph.h"
#include "dravnik/dk_object.h"

namespace dk::sysarch {
class SystemArchitectureAppMgr;
}
namespace kf::zero {
class Model;
}
class dkBlockDiagramServices;

// A block diagram: its top graph, its flags word and the application manager
// of the system-architecture application. The tool cannot see the manager's
// class, so the application that creates a manager hands over its deleter too,
// and registers a factory through which the tool gives each new diagram one.
class DKRootBD final : public DKObject {
 public:
  using AppMgr = dk::sysarch::SystemArchitectureAppMgr;
  using AppMgrDeleter = void (*)(AppMgr*);
  // Installs a manager on the diagram (with setAppMgr). `model` is the model
  // the manager is to hold, or null for a fresh one of its own.
  using AppMgrFactory = std::function<void(DKRootBD& diagram, const kf::zero::Model* model)>;

  // Bit of the flags word: the diagram keeps component interfaces.
  static constexpr std::uint32_t HAS_COMPONENT_INTERFACES = 4;

  explicit DKRootBD(std::wstring name);
  // Destroys the application manager first: it may point into the diagram.
  ~DKRootBD() override;

  std::int32_t getObjectKind() const override { return DK_DIAGRAM_OBJECT; }

  // The diagram of a handle; null when the handle names no live diagram.
  static DKRootBD* Handle2BlockDiagram(double handle);

  const std::wstring& getName() const { return name_; }
  dkGraph* getTopGraph() const { return top_.get(); }

  std::uint32_t getFlags() const { return flags_; }
  void setFlags(std::uint32_t flags) { flags_ = flags; }
  bool hasComponentInterfaces() const { return (flags_ & HAS_COMPONENT_INTERFACES) != 0; }

  AppMgr* getAppMgr() const { return appMgr_.get(); }
  // Takes ownership of `mgr`, destroying the manager held before.
  void setAppMgr(AppMgr* mgr, AppMgrDeleter deleter);
  // Destroys the manager and clears the pointer; nothing when there is none.
  void destroyAppMgr();

  // Process-wide; an empty factory switches managers off. The factory the
  // diagram builder and loader call once a diagram is complete.
  static void setAppMgrFactory(AppMgrFactory factory);
  static bool hasAppMgrFactory();
  // Calls the registered factory; without one the diagram gets no manager.
  void installAppMgr(const kf::zero::Model* model);

  // Type, symbolic-dimension and unit tables, edit parameters, load and save
  // state and component-interface support (dk_package_diagram_services.h);
  // made on first use.
  dkBlockDiagramServices& getServices() const;

 private:
  struct AppMgrHolder {
    AppMgrDeleter deleter = nullptr;
    void operator()(AppMgr* mgr) const;
  };

  std::wstring name_;
  std::unique_ptr<dkGraph> top_;
  std::uint32_t flags_ = 0;
  std::unique_ptr<AppMgr, AppMgrHolder> appMgr_;
  mutable std::shared_ptr<dkBlockDiagramServices> services_;
};
