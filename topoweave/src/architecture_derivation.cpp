/*
 * Turns the graph of components and the signal edges between them into elements of the system
 * model. deriveArchitecture first makes a component, with its ports, for the vertices whose handle
 * gives a block, and then hands the edges of one block pair at a time to connectComponents, which
 * joins the two components by a single connection. The components live in a map for one run, while
 * elementByDesignPort_ belongs to the graph object and carries signal elements from one block pair
 * to the next. Design ports come from the diagram's interface manager; without a manager the
 * components are still made, just without interfaces.
 */
#include <memory>
#include <string>

#include "architecture_derivation_state.h"
#include "conn_levels.h"
#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/model_element_factories.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_object.h"
#include "dravnik/dk_port.h"
#include "dravnik/dk_root_bd.h"
#include "kf/zero/uuid.h"

namespace dk::sysarch {

ArchitectureConnectivityGraph::ArchitectureConnectivityGraph(dkGraph* level)
    : graph_(conn_levels::checkedLevel(level)),
      elementByDesignPort_(std::make_unique<ElementsByDesignPort>()) {}

// Defaulted here because destroying the unique_ptr needs the full definition of
// ElementsByDesignPort, which comes from the state header.
ArchitectureConnectivityGraph::~ArchitectureConnectivityGraph() = default;

namespace arch = dk::sysarchModel::arch;
namespace dsg = dk::sysarchModel::design;

namespace {

// connectComponents passes these to findPortByAction: 1 picks the source component's port, 0 the
// destination's.
constexpr std::int32_t kProvidingAction = 1;
constexpr std::int32_t kRequiringAction = 0;

// Gives null when the level has no diagram or the diagram has no application manager, so callers
// must allow for that. The pointer is borrowed and must not be deleted.
const design::ComponentInterfaceMgr* interfaceMgrOf(const dkGraph* level) {
  const DKRootBD* diagram = level->getBlockDiagram();
  const SystemArchitectureAppMgr* appMgr = diagram == nullptr ? nullptr : diagram->getAppMgr();
  return appMgr == nullptr ? nullptr : appMgr->getComponentInterfaceMgr().get();
}

// A component for a block that has no component interface: everything of
// createSubsystemComponent except the parts that come from the interface
// (the realization and the sub-graph's name).
arch::Component createComponentWithoutInterface(const arch::BlockConnectorGraph& parent,
                                                const DKBlock* block) {
  kf::zero::Model model = parent->getModel();
  arch::CompositeComponent component = arch::CompositeComponent::create(model, kf::zero::nilUuid());
  component->setName(block->getGrName());
  arch::BlockConnectorGraph subGraph =
      arch::BlockConnectorGraph::create(model, kf::zero::nilUuid());
  component->setParentGraph(parent);
  component->setSubGraph(subGraph);
  return component;
}

// The design port that the interface manager modelled for a port handle;
// empty when there is none (no manager, no such port, nothing modelled).
dsg::Port modeledPortOf(const design::ComponentInterfaceMgr* mgr, double portHandle) {
  if (mgr == nullptr) return dsg::Port();
  DKObject* object =
      DKGraphicalClasses::DKBlockDiagramAPI::Utility::Handle2DravnikObject(portHandle);
  // The kind is checked before the static_cast below, since a handle may stand for an object other
  // than a port.
  if (object == nullptr || object->getObjectKind() != DK_PORT_OBJECT) return dsg::Port();
  return mgr->getModeledPort(static_cast<const dkPort*>(object));
}

// Empty when the port's type is not a signal interface, which is why connectComponents tests the
// result before it makes elements from it.
arch::SignalInterface signalInterfaceOf(const arch::AtomicPort& port) {
  return kf::zero::dynamicCast<arch::SignalInterface>(port->getType());
}

}  // namespace

void ArchitectureConnectivityGraph::deriveArchitecture(arch::SystemModel& systemModel) {
  const design::ComponentInterfaceMgr* mgr = interfaceMgrOf(graph_);
  arch::BlockConnectorGraph rootGraph = systemModel->getRootGraph();
  DerivedComponents components;
  for (Vertex v : boost::make_iterator_range(boost::vertices(adjacency_))) {
    const DKBlock* block = DKBlock::Handle2Block(adjacency_[v].blockHandle);
    // A vertex without a block gets no entry in the map, and connectComponents leaves out the
    // pairs whose blocks have no entry.
    if (block == nullptr) continue;
    dsg::ComponentInterface interface =
        mgr == nullptr ? dsg::ComponentInterface() : mgr->getInterface(block);
    arch::Component component = interface.isValid()
                                    ? createSubsystemComponent(rootGraph, block, interface)
                                    : createComponentWithoutInterface(rootGraph, block);
    components.map[block] = component;
    createComponentPorts(component, systemModel);
  }
  // Runs after the loop above has finished, because a pair needs both of its components and their
  // ports to exist.
  for (const auto& [blocks, edges] : edgesByBlockPair_) {
    connectComponents(systemModel, blocks, edges, components, mgr);
  }
}

// Returns before changing the model when either block has no component, when the source has no
// providing port, or when the destination has no requiring one.
void ArchitectureConnectivityGraph::connectComponents(arch::SystemModel& systemModel,
                                                      const BlockPair& blocks,
                                                      const std::vector<Edge>& edges,
                                                      const DerivedComponents& components,
                                                      const design::ComponentInterfaceMgr* mgr) {
  auto source = components.map.find(blocks.first);
  auto destination = components.map.find(blocks.second);
  if (source == components.map.end() || destination == components.map.end()) return;
  const arch::Component& sourceComponent = source->second;
  const arch::Component& destinationComponent = destination->second;
  std::unique_ptr<arch::Port> sourceFound = findPortByAction(sourceComponent, kProvidingAction);
  std::unique_ptr<arch::Port> destinationFound =
      findPortByAction(destinationComponent, kRequiringAction);
  if (!sourceFound || !destinationFound) return;
  arch::AtomicPort sourcePort(*sourceFound);
  arch::AtomicPort destinationPort(*destinationFound);
  arch::SignalInterface sourceInterface = signalInterfaceOf(sourcePort);
  arch::SignalInterface destinationInterface = signalInterfaceOf(destinationPort);

  auto& catalog = systemModel->getOwnedCatalog()->getOwnedInterfaceCatalog()->getOwnedInterfaces();
  // Interfaces already in the catalog are taken out here and added again after the loop. The
  // contains test matters when both ports share one interface: the second round then finds it gone
  // and skips the removal.
  for (const arch::SignalInterface& interface : {sourceInterface, destinationInterface}) {
    if (interface.isValid() && catalog.contains(interface)) catalog.remove(interface);
  }

  auto& elements = elementByDesignPort_->map;
  for (const Edge& e : edges) {
    const auto* info = dynamic_cast<const SignalEdgeInfo*>(getEdgeInfo(e));
    // This also skips an edge without any info, as dynamic_cast of a null pointer gives null.
    if (info == nullptr) continue;
    dsg::Port sourceDesignPort = modeledPortOf(mgr, info->srcPort);
    dsg::Port destinationDesignPort = modeledPortOf(mgr, info->dstPort);
    if (sourceDesignPort) sourcePort->getContained().add(sourceDesignPort);
    if (destinationDesignPort) destinationPort->getContained().add(destinationDesignPort);
    // Elements are named after the source design port; without one there is
    // nothing to name them by.
    if (!sourceDesignPort) continue;
    // The first edge from a design port sets the element name for both ends. With a source port
    // "Out" and a design port "speed" it is "Out_speed_Element". A later edge from "speed", be it
    // to another component, finds the element here and adds just the one for its own destination,
    // under the same name.
    auto known = elements.find(sourceDesignPort);
    if (known == elements.end()) {
      std::wstring name = sourcePort->getName() + L"_" + sourceDesignPort->getName() + L"_Element";
      if (sourceInterface) {
        elements[sourceDesignPort] = *createSignalElement(sourceComponent->getModel(), name,
                                                          sourceInterface, sourceDesignPort);
      }
      if (destinationInterface && destinationDesignPort) {
        elements[destinationDesignPort] = *createSignalElement(
            destinationComponent->getModel(), name, destinationInterface, destinationDesignPort);
      }
    } else if (destinationInterface && destinationDesignPort) {
      // The name is copied out before the insertion below, which may rehash the map and make the
      // iterator unusable.
      std::wstring name = known->second->getName();
      elements[destinationDesignPort] = *createSignalElement(
          destinationComponent->getModel(), name, destinationInterface, destinationDesignPort);
    }
  }

  sourcePort->setType(sourceInterface);
  destinationPort->setType(destinationInterface);
  catalog.add(sourceInterface);
  catalog.add(destinationInterface);

  // Made once, outside the loop: three edges between the same two blocks give one connection, and
  // their design ports gather in the contained lists of its two ports.
  arch::SignalConn connection =
      arch::SignalConn::create(sourceComponent->getModel(), kf::zero::nilUuid());
  connection->setSrc(sourcePort);
  connection->setDst(destinationPort);
  sourceComponent->getParentGraph()->getOwnedConnections().add(connection);
}

}  // namespace dk::sysarch
