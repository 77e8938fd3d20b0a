#pragma once

// The component interfaces of one block diagram and the model-package part that
// stores them with the diagram. One thread at a time, except that the part
// definition is built once, safely, on first use.

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "dk/sysarch/topoweave_export.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "dravnik/dk_package_interface_support.h"
#include "dravnik/dk_package_part_definition.h"
#include "dravnik/dk_package_part_handler.h"
#include "dravnik/dk_types_checksum.h"
#include "kf/zero/element_map.h"
#include "kf/zero/model.h"

class DKBlock;
class DKRootBD;
class dkPort;
class dksPackageReader;
class dksPackageWriter;

namespace dk::sysarch::design {

// Keeps, for one block diagram, a component interface for every block the
// tool declares eligible: the block's input, output, state, control and
// connection ports with their signal descriptors and data types, and three
// checksums of the block (content, interface, parameters) by which a changed
// block is noticed. Interfaces live in the component-interface catalog of the
// diagram's architecture, keyed by the block's full path; the model they are
// created in is stored with the diagram as the part "componentInterfaces".
//
// Nothing happens for a diagram without the has-component-interfaces flag.
// Operations that reach the catalogs need the diagram's application manager;
// without one they fail with std::logic_error. One thread at a time.
// Exported member by member: the operations the tool calls and the
// construction steps it may call alone; the manager's own helpers stay inside
// the library.
class ComponentInterfaceMgr {
 public:
  // Content, interface and parameter checksum of a block, in that order.
  using Checksums = std::tuple<dkChecksumValue, dkChecksumValue, dkChecksumValue>;
  using Interface = dk::sysarchModel::design::ComponentInterface;
  using InterfaceMap = kf::zero::ElementMap<std::wstring, Interface>;
  using LockViolations = std::multimap<const DKBlock*, const DKBlock*>;

  // `model` is the model interfaces are created in; it should be the model of
  // the architecture's system model, whose catalogs hold them.
  TOPOWEAVE_API ComponentInterfaceMgr(DKRootBD* blockDiagram, kf::zero::Model model);
  TOPOWEAVE_API ~ComponentInterfaceMgr();
  ComponentInterfaceMgr(const ComponentInterfaceMgr&) = delete;
  ComponentInterfaceMgr& operator=(const ComponentInterfaceMgr&) = delete;

  // Set when an interface was dropped and the diagram part must be written again.
  void bdDirty(bool dirty) { bdDirty_ = dirty; }
  bool bdDirty() const { return bdDirty_; }

  // Filled by the tool; the manager only hands it out and clears it in reset.
  LockViolations& getBlockChangesViolatingInterfaceOrContentLock() { return lockViolations_; }
  const LockViolations& getBlockChangesViolatingInterfaceOrContentLock() const {
    return lockViolations_;
  }

  // std::out_of_range "invalid map<K, T> key" when the block has none recorded.
  TOPOWEAVE_API const Checksums& getInterfaceCandidateCS(const DKBlock* block) const;

  kf::zero::Model& getInterfaceModel() { return interfaceModel_; }
  const kf::zero::Model& getInterfaceModel() const { return interfaceModel_; }

  // Clear the working collections; interfaces stay in the catalog. `reset`
  // also clears the lock violations.
  TOPOWEAVE_API void init();
  TOPOWEAVE_API void reset();

  // The owned catalog of the system model of the diagram's architecture.
  TOPOWEAVE_API dk::sysarchModel::arch::ModelCatalog getModelCatalog();
  TOPOWEAVE_API dk::sysarchModel::arch::ModelCatalog getModelCatalog() const;
  // The catalog's component interfaces, keyed by the block's full path.
  TOPOWEAVE_API InterfaceMap& getInterfaces();
  TOPOWEAVE_API const InterfaceMap& getInterfaces() const;

  // The interface under the block's full path; an empty handle when none.
  TOPOWEAVE_API Interface getInterface(const DKBlock* block);
  TOPOWEAVE_API Interface getInterface(const DKBlock* block) const;
  TOPOWEAVE_API bool IsInterfaceAvailable(const DKBlock* block) const;
  TOPOWEAVE_API bool IsComponentEligibleForInterface(const DKRootBD* blockDiagram,
                                                     const DKBlock* block) const;

  // The block's interface when it is eligible and unchanged. A changed or
  // ineligible block loses its interface (and sets bdDirty); an eligible one
  // has its checksums recorded so that the next CollectInterfaces builds it
  // anew. Returns an empty handle in every case but the first.
  TOPOWEAVE_API Interface UpdateAndFetchInterface(DKRootBD* blockDiagram, const DKBlock* block);

  // Adds every block whose inner graph is in the diagram's hierarchy and
  // whose checksums are recorded to the component blocks.
  TOPOWEAVE_API void CacheComponentHierarchy(DKRootBD* blockDiagram);
  // Builds the interfaces that are missing, links parents and children,
  // collects the diagram's functions and, when something changed, marks the
  // diagram part dirty.
  TOPOWEAVE_API void CollectInterfaces(DKRootBD* blockDiagram);

  // The design port built for a tool port; an empty handle when none.
  TOPOWEAVE_API dk::sysarchModel::design::Port getModeledPort(const dkPort* port) const;

  // Interface construction steps; see the source for the rules.
  TOPOWEAVE_API static void initDataPort(kf::zero::Model& model,
                                         dk::sysarchModel::design::NumberedPort port,
                                         DKRootBD* blockDiagram, const DKBlock* block,
                                         const dkPort* toolPort,
                                         dk::sysarchModel::design::PortType portType);
  TOPOWEAVE_API static void initControlPort(kf::zero::Model& model,
                                            dk::sysarchModel::design::ControlPort port,
                                            DKRootBD* blockDiagram, const DKBlock* block,
                                            const dkPort* toolPort,
                                            dk::sysarchModel::design::PortType portType);
  // The data-type element of a type id, shared by name within the catalog.
  TOPOWEAVE_API static dk::sysarchModel::design::DataType createAndInitDataType(
      kf::zero::Model& model, const DKRootBD* blockDiagram, int dataTypeId);

  // The part "componentInterfaces" of the model package: built once,
  // thread-safe, for the life of the library.
  TOPOWEAVE_API static const dksPartDefinition& getDKXPartDefinition();
  // Replaces the diagram's application manager by one over the model read
  // from the part. A part that does not parse leaves the old manager.
  TOPOWEAVE_API static void load(DKRootBD* blockDiagram, dksPackageReader* reader);
  // Writes the interface model of the diagram's component-interface manager
  // as the part (pretty-printed JSON).
  TOPOWEAVE_API static void save(const DKRootBD* blockDiagram, dksPackageWriter* writer);

  // The tool's handler of the part: loads it when the feature switch is on,
  // and writes, keeps or drops it on save.
  class TOPOWEAVE_API InterfacePartHandler : public DKXPartHandler {
   public:
    InterfacePartHandler();
    InterfacePartHandler(const InterfacePartHandler& other);
    InterfacePartHandler& operator=(const InterfacePartHandler& other);
    ~InterfacePartHandler() override;

    void doLoad(DKRootBD* blockDiagram) const override;
    void doSave(DKRootBD* blockDiagram) const override;

    // Whether the package being read for the diagram holds the part.
    static bool hasPart(const DKRootBD* blockDiagram);
  };

 private:
  TOPOWEAVE_API static void CollectFunctions(kf::zero::Model& model, DKRootBD* blockDiagram);
  TOPOWEAVE_API void cacheDesignPort(const dkPort* port,
                                     const dk::sysarchModel::design::Port& designPort);
  void forgetDesignPorts(const DKBlock* block);
  void recacheDesignPorts(const DKBlock* block, const Interface& interface);
  void dropInterface(const DKBlock* block, Interface& interface);
  // Builds the block's interface; a build that fails takes back what it made.
  TOPOWEAVE_API Interface createInterface(kf::zero::Model& model, DKRootBD* blockDiagram,
                                          const DKBlock* block, const Checksums& checksums);
  Interface buildInterface(kf::zero::Model& model, DKRootBD* blockDiagram, const DKBlock* block,
                           const Checksums& checksums);
  TOPOWEAVE_API static void initDescriptor(kf::zero::Model& model,
                                           dk::sysarchModel::design::Descriptor descriptor,
                                           DKRootBD* blockDiagram, const DKBlock* block,
                                           const dkPort* toolPort);

  DKRootBD* blockDiagram_;
  kf::zero::Model interfaceModel_;
  std::map<const DKBlock*, Checksums> candidateChecksums_;
  std::unordered_set<const DKBlock*> componentBlocks_;
  LockViolations lockViolations_;
  std::unordered_map<double, dk::sysarchModel::design::Port> designPortByHandle_;
  bool bdDirty_ = false;
};

}  // namespace dk::sysarch::design
