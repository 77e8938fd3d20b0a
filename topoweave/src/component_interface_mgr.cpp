/*
 * Keeps the component interfaces in the model's catalog in step with the blocks of the diagram. A
 * round starts with init(); UpdateAndFetchInterface then returns a block's interface if it is
 * current, or drops it and notes the block's checksums as a candidate. CacheComponentHierarchy
 * gathers the candidate blocks, and CollectInterfaces makes what is missing, links parents with
 * children and marks the diagram as changed where needed. Interfaces are found by the block's full
 * path, while design ports are found through a separate map keyed by the tool port's handle.
 */
#include "dk/sysarch/component_interface_mgr.h"

#include <stdexcept>
#include <vector>

#include "component_interface_access.h"
#include "dk/sysarch/architecture.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_context.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_topo.h"

namespace dk::sysarch::design {

namespace arch = dk::sysarchModel::arch;
namespace dsg = dk::sysarchModel::design;

namespace detail {

// A null diagram gives std::invalid_argument, and a diagram without an application manager gives
// std::logic_error, so a caller can tell the two apart.
arch::ModelCatalog modelCatalogOf(const DKRootBD* blockDiagram) {
  requireArgument(blockDiagram, "block diagram");
  SystemArchitectureAppMgr* appMgr = blockDiagram->getAppMgr();
  if (appMgr == nullptr)
    throw std::logic_error("The block diagram has no system-architecture application manager.");
  return appMgr->getArchitecture()->getSystemModel()->getOwnedCatalog();
}

void requireArgument(const void* p, const char* what) {
  if (p == nullptr) throw std::invalid_argument(std::string("A ") + what + " is needed.");
}

}  // namespace detail

namespace {

// All three checksums must match. The tuple order has to agree with the one used in
// UpdateAndFetchInterface and buildInterface: content, interface, parameter.
bool sameChecksums(const dsg::ComponentInterface& i, const ComponentInterfaceMgr::Checksums& c) {
  return i->getContentChecksum() == std::get<0>(c).words &&
         i->getInterfaceChecksum() == std::get<1>(c).words &&
         i->getParameterChecksum() == std::get<2>(c).words;
}

dsg::ComponentInterfaceCatalog interfaceCatalogOf(const arch::ModelCatalog& catalog) {
  return catalog->getOwnedComponentInterfaceCatalog();
}

}  // namespace

ComponentInterfaceMgr::ComponentInterfaceMgr(DKRootBD* blockDiagram, kf::zero::Model model)
    : blockDiagram_(blockDiagram), interfaceModel_(std::move(model)) {}

ComponentInterfaceMgr::~ComponentInterfaceMgr() = default;

// The block must have been noted by UpdateAndFetchInterface since the last init() or reset();
// otherwise this throws std::out_of_range.
const ComponentInterfaceMgr::Checksums& ComponentInterfaceMgr::getInterfaceCandidateCS(
    const DKBlock* block) const {
  auto it = candidateChecksums_.find(block);
  if (it == candidateChecksums_.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

// Must come before the round's updates, not between them and CollectInterfaces: it clears the
// candidates and also bdDirty_, which dropInterface sets. The interfaces in the catalog and the
// design-port map are left alone.
void ComponentInterfaceMgr::init() {
  candidateChecksums_.clear();
  componentBlocks_.clear();
  bdDirty_ = false;
}

// Does what init() does and also discards the lock violations, which init() keeps.
void ComponentInterfaceMgr::reset() {
  lockViolations_.clear();
  candidateChecksums_.clear();
  componentBlocks_.clear();
  bdDirty_ = false;
}

arch::ModelCatalog ComponentInterfaceMgr::getModelCatalog() {
  return detail::modelCatalogOf(blockDiagram_);
}

arch::ModelCatalog ComponentInterfaceMgr::getModelCatalog() const {
  return detail::modelCatalogOf(blockDiagram_);
}

ComponentInterfaceMgr::InterfaceMap& ComponentInterfaceMgr::getInterfaces() {
  return interfaceCatalogOf(getModelCatalog())->getOwnedComponentInterfaces();
}

const ComponentInterfaceMgr::InterfaceMap& ComponentInterfaceMgr::getInterfaces() const {
  return interfaceCatalogOf(getModelCatalog())->getOwnedComponentInterfaces();
}

// The result is an empty interface when the catalog has none under the block's path, so callers
// check isValid(). A null block throws.
ComponentInterfaceMgr::Interface ComponentInterfaceMgr::getInterface(const DKBlock* block) {
  detail::requireArgument(block, "block");
  return getInterfaces().find(block->getFullPath(false));
}

ComponentInterfaceMgr::Interface ComponentInterfaceMgr::getInterface(const DKBlock* block) const {
  detail::requireArgument(block, "block");
  return getInterfaces().find(block->getFullPath(false));
}

bool ComponentInterfaceMgr::IsInterfaceAvailable(const DKBlock* block) const {
  return getInterface(block).isValid();
}

bool ComponentInterfaceMgr::IsComponentEligibleForInterface(const DKRootBD* blockDiagram,
                                                            const DKBlock* block) const {
  detail::requireArgument(blockDiagram, "block diagram");
  return blockDiagram->getServices().getInterfaceSupport().isEligibleForInterface(block);
}

// Erasing a handle that was not recorded does nothing, so this is fit for a block whose build
// stopped halfway.
void ComponentInterfaceMgr::forgetDesignPorts(const DKBlock* block) {
  for (const dkPort* port : block->getAllPorts()) designPortByHandle_.erase(port->getHandle());
}

// The interface leaves the catalog and its parent's children and is
// destroyed, so that a stale interface neither stays reachable (through the
// design-port cache or its parent) nor is stored with the model.
void ComponentInterfaceMgr::dropInterface(const DKBlock* block, Interface& interface) {
  getInterfaces().remove(interface);
  // The parent has to be read before destroy(), while the interface can still be asked for it.
  Interface parent = interface->getParent();
  if (parent.isValid()) parent->getChildren().remove(interface);
  interface->destroy();
  forgetDesignPorts(block);
  // Makes the next CollectInterfaces mark the diagram as changed even if it creates nothing.
  bdDirty_ = true;
}

// An empty result covers three cases: the diagram has no component interfaces, the block is not
// eligible, or its interface is missing or outdated. In the last case the fresh checksums are kept
// for CollectInterfaces to build from.
ComponentInterfaceMgr::Interface ComponentInterfaceMgr::UpdateAndFetchInterface(
    DKRootBD* blockDiagram, const DKBlock* block) {
  detail::requireArgument(blockDiagram, "block diagram");
  detail::requireArgument(block, "block");
  if (!blockDiagram->hasComponentInterfaces()) return Interface();
  dkComponentInterfaceSupport& support = blockDiagram->getServices().getInterfaceSupport();
  const bool eligible = support.isEligibleForInterface(block);
  Interface existing = getInterface(block);
  const bool live = existing.isValid();
  if (!eligible) {
    if (live) dropInterface(block, existing);
    return Interface();
  }
  dkInterfaceChecksumRecords records = support.computeChecksums(block);
  Checksums fresh(records.content.value, records.interface.value, records.parameter.value);
  // A change in one checksum is enough: if content and interface still match but the parameter
  // checksum differs, the old interface is dropped and the block becomes a candidate.
  if (live && sameChecksums(existing, fresh)) return existing;
  if (live) dropInterface(block, existing);
  candidateChecksums_.emplace(block, fresh);
  return Interface();
}

void ComponentInterfaceMgr::CacheComponentHierarchy(DKRootBD* blockDiagram) {
  detail::requireArgument(blockDiagram, "block diagram");
  if (!blockDiagram->hasComponentInterfaces()) return;
  std::unique_ptr<DKTopo> topo = DkGrClasses::GetDKContext().getTopology(blockDiagram);
  const dktopo::ArrangeableHierarchy& hierarchy = topo->getHierarchy();
  for (const DKObject* vertex : hierarchy.depthFirst(DK_GRAPH_OBJECT)) {
    const DKBlock* parent = hierarchy.parent(static_cast<const dkGraph*>(vertex));
    // A graph without a parent block is skipped. A block whose interface is current has no
    // candidate checksums and is not added here either.
    if (parent != nullptr && candidateChecksums_.count(parent) != 0)
      componentBlocks_.insert(parent);
  }
}

void ComponentInterfaceMgr::CollectInterfaces(DKRootBD* blockDiagram) {
  detail::requireArgument(blockDiagram, "block diagram");
  if (!blockDiagram->hasComponentInterfaces()) return;
  dkBlockDiagramServices& services = blockDiagram->getServices();
  dkComponentInterfaceSupport& support = services.getInterfaceSupport();
  dkComponentHierarchy hierarchy;
  // Works on the blocks and candidates gathered so far, so UpdateAndFetchInterface and
  // CacheComponentHierarchy have to run first. The hierarchy it is given is read in the second
  // loop below.
  support.collectComponentBlocks(componentBlocks_, candidateChecksums_, hierarchy);

  bool created = false;
  for (const DKBlock* block : componentBlocks_) {
    Interface existing = getInterface(block);
    if (existing.isValid()) {
      // The interface may have been loaded with the model, in which case its design ports are not
      // yet tied to this session's tool ports.
      recacheDesignPorts(block, existing);
      continue;
    }
    // A block without an interface needs candidate checksums at this point; without them
    // getInterfaceCandidateCS throws.
    Interface made =
        createInterface(interfaceModel_, blockDiagram, block, getInterfaceCandidateCS(block));
    getInterfaces().add(made);
    created = true;
  }

  // A second pass, because a parent or child may come later in the set than the block itself, and
  // its interface exists for certain only once the first loop is done.
  for (const DKBlock* block : componentBlocks_) {
    Interface interface = getInterface(block);
    if (!interface.isValid()) continue;
    auto place = hierarchy.find(block);
    if (place == hierarchy.end()) continue;
    // The hierarchy entry holds the parent block first, which may be null, and the child blocks
    // second. Relatives without an interface are left out.
    if (const DKBlock* parentBlock = place->second.first) {
      Interface parent = getInterface(parentBlock);
      if (parent.isValid()) interface->setParent(parent);
    }
    for (const DKBlock* childBlock : place->second.second) {
      Interface child = getInterface(childBlock);
      if (child.isValid()) interface->getChildren().add(child);
    }
  }

  CollectFunctions(interfaceModel_, blockDiagram);

  // If two interfaces were dropped and none created, bdDirty_ alone leads in here. A round that
  // found everything current leaves the diagram unmarked and sends no notice.
  if (created || bdDirty_) {
    services.getEditParams().setBlockDiagramPartDirty(true);
    bdDirty_ = false;
    support.notifyInterfacesChanged();
  }
}

void ComponentInterfaceMgr::CollectFunctions(kf::zero::Model& model, DKRootBD* blockDiagram) {
  blockDiagram->getServices().getInterfaceSupport().collectFunctions(model);
}

// An interface read from the model package has no design ports recorded
// for this session's tool ports. They are recorded by position, as
// createInterface made them, when the block still has the same number of data
// ports; the state port, which is never recorded, is skipped.
void ComponentInterfaceMgr::recacheDesignPorts(const DKBlock* block, const Interface& interface) {
  const std::vector<dkPort*>& toolInputs = block->getInputPorts();
  const std::vector<dkPort*>& toolOutputs = block->getOutputPorts();
  std::vector<dsg::InputPort> inputs = interface->getOwnedInputPorts().toVector();
  std::vector<dsg::OutputPort> outputs;
  for (const dsg::OutputPort& p : interface->getOwnedOutputPorts())
    if (!kf::zero::dynamicCast<dsg::StatePort>(p).isValid()) outputs.push_back(p);
  // When the counts differ, matching by position could pair the wrong ports, so nothing is
  // recorded and getModeledPort goes on returning an empty port for those not yet known.
  if (inputs.size() != toolInputs.size() || outputs.size() != toolOutputs.size()) return;
  // A port that already has a design port keeps it; just the gaps are filled.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (getModeledPort(toolInputs[i]).isNull()) cacheDesignPort(toolInputs[i], inputs[i]);
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (getModeledPort(toolOutputs[i]).isNull()) cacheDesignPort(toolOutputs[i], outputs[i]);
}

// Replaces an older entry for the same handle, so a rebuilt interface takes over its block's
// ports.
void ComponentInterfaceMgr::cacheDesignPort(const dkPort* port, const dsg::Port& designPort) {
  designPortByHandle_.insert_or_assign(port->getHandle(), designPort);
}

// Both a null port and an unrecorded one, such as a state port, give an empty design port and no
// error.
dsg::Port ComponentInterfaceMgr::getModeledPort(const dkPort* port) const {
  if (port == nullptr) return dsg::Port();
  auto it = designPortByHandle_.find(port->getHandle());
  return it == designPortByHandle_.end() ? dsg::Port() : it->second;
}

}  // namespace dk::sysarch::design
