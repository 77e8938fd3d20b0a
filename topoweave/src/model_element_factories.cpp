/*
 * Creates the design and architecture elements of a system model and links them to their owners or
 * catalogs. Design ports get a default descriptor of their own, whereas port interfaces and signal
 * elements made from a design port take over that port's descriptor. Subsystem components and
 * their pair of ports are created in separate steps, and the ports can then be found again by
 * their action code.
 */
#include "dk/sysarch/model_element_factories.h"

#include <stdexcept>

#include "dravnik/dk_block.h"

namespace dk::sysarch {

using namespace dk::sysarchModel;
using kf::zero::dynamicCast;
using kf::zero::nilUuid;

namespace {

// The descriptor of a design port: as an output port when its type says
// output, as an input port otherwise. A port whose class does not match its
// type code gives the descriptor of the class it has.
design::Descriptor descriptorOf(const design::Port& port) {
  const bool output = port->getType() == design::PortType::Output;
  auto asOutput = dynamicCast<design::OutputPort>(port);
  auto asInput = dynamicCast<design::InputPort>(port);
  // A port typed as output but of the input class fails this test and the next, then yields its
  // input descriptor through the class checks below. A port of none of the three classes gives an
  // invalid descriptor.
  if (output && asOutput) return asOutput->getDescriptor();
  if (!output && asInput) return asInput->getDescriptor();
  if (asOutput) return asOutput->getDescriptor();
  if (asInput) return asInput->getDescriptor();
  if (auto asControl = dynamicCast<design::ControlPort>(port)) return asControl->getDescriptor();
  return design::Descriptor();
}

// The system model must own a catalog, as the handle is dereferenced without a test.
arch::ModelCatalogImpl& catalogOf(const arch::SystemModel& systemModel) {
  return *systemModel->getOwnedCatalog();
}

}  // namespace

// Does not look for an existing interface of the same name, so callers that need unique names must
// check first.
design::ComponentInterface createComponentInterface(const arch::SystemModel& systemModel,
                                                    const std::wstring& name) {
  auto catalog = catalogOf(systemModel).getOwnedComponentInterfaceCatalog();
  auto& interfaces = catalog->getOwnedComponentInterfaces();
  auto componentInterface = design::ComponentInterface::create(systemModel->getModel(), nilUuid());
  componentInterface->setName(name);
  interfaces.add(componentInterface);
  return componentInterface;
}

// The two texts are the ones design_utils reads back as dynamic dimensions and as inherited
// symbolic dimensions. The descriptor is added to the catalog of the system model here, so callers
// only need to refer to it.
design::Descriptor createDefaultDescriptor(const arch::SystemModel& systemModel) {
  auto catalog = catalogOf(systemModel).getOwnedDescriptorCatalog();
  auto& descriptors = catalog->getOwnedDescriptors();
  auto descriptor = design::Descriptor::create(systemModel->getModel(), nilUuid());
  descriptor->setDims(L"[-1]");
  descriptor->setSymDims(L"inherit");
  descriptor->setDimsMode(DimensionsMode_T(-1));
  descriptor->setComplexity(Dk_Complexity_T(0));
  descriptor->setBusType(BusType_T(1));
  descriptor->setMessageMode(DkPortMessageMode(0));
  descriptors.add(descriptor);
  return descriptor;
}

// Each direction has its own class and its own list in the component interface, so the port is
// built under its concrete type and converted to the general handle only at the end. The type code
// is set to match the class, which is what descriptorOf looks at first. Each call also adds one
// descriptor to the catalog.
design::Port createDesignPort(const arch::SystemModel& systemModel,
                              const design::ComponentInterface& componentInterface, bool output,
                              const std::wstring& name) {
  auto& owner = *componentInterface;
  design::Port port;
  if (output) {
    auto outputPort = design::OutputPort::create(systemModel->getModel(), nilUuid());
    outputPort->setType(design::PortType::Output);
    outputPort->setDescriptor(createDefaultDescriptor(systemModel));
    owner.getOwnedOutputPorts().add(outputPort);
    port = outputPort;
  } else {
    auto inputPort = design::InputPort::create(systemModel->getModel(), nilUuid());
    inputPort->setType(design::PortType::Input);
    inputPort->setDescriptor(createDefaultDescriptor(systemModel));
    owner.getOwnedInputPorts().add(inputPort);
    port = inputPort;
  }
  port->setName(name);
  return port;
}

arch::PortInterface createPortInterface(const arch::SystemModel& systemModel,
                                        const design::Port& designPort) {
  // Read before anything is created, so a failure here leaves no half-built interface in the
  // catalog.
  auto descriptor = descriptorOf(designPort);
  auto catalog = catalogOf(systemModel).getOwnedInterfaceCatalog();
  auto& interfaces = catalog->getOwnedInterfaces();
  auto model = systemModel->getModel();
  auto signalInterface = arch::SignalInterface::create(model, nilUuid());
  interfaces.add(signalInterface);
  auto element = arch::SignalElement::create(model, nilUuid());
  element->setName(designPort->getName());
  // Hands over the design port's descriptor instead of creating another one.
  element->setDescriptor(descriptor);
  signalInterface->getElements().add(element);
  return signalInterface;
}

// The element takes the given name, not that of the design port, and is added to the signal
// interface. The returned pointer owns just a handle to it; it is not the sole holder of the
// element.
std::unique_ptr<arch::SignalElement> createSignalElement(
    const kf::zero::Model& model, const std::wstring& name,
    const arch::SignalInterface& signalInterface, const design::Port& designPort) {
  auto& owner = *signalInterface;
  auto descriptor = descriptorOf(designPort);
  auto element = arch::SignalElement::create(model, nilUuid());
  element->setName(name);
  element->setDescriptor(descriptor);
  owner.getElements().add(element);
  return std::make_unique<arch::SignalElement>(element);
}

// The component is named after the block, its inner graph after the component interface that it
// realizes. It gets no ports here; createComponentPorts adds them. A null block is refused before
// any element is created.
arch::Component createSubsystemComponent(const arch::BlockConnectorGraph& parentGraph,
                                         const DKBlock* block,
                                         const design::ComponentInterface& componentInterface) {
  if (block == nullptr) throw std::invalid_argument("createSubsystemComponent: no block given");
  auto model = parentGraph->getModel();
  const std::wstring interfaceName = componentInterface->getName();
  auto component = arch::CompositeComponent::create(model, nilUuid());
  component->setName(block->getGrName());
  auto subGraph = arch::BlockConnectorGraph::create(model, nilUuid());
  subGraph->setName(interfaceName);
  component->setRealization(componentInterface);
  component->setParentGraph(parentGraph);
  component->setSubGraph(subGraph);
  return component;
}

// Adds two ports, one with action 1 and suffix _P, one with action 0 and suffix _R: a component
// "Ctl" gets "Ctl_P" and "Ctl_R". Each has its own, still empty signal interface, so elements
// added to one do not show up in the other.
void createComponentPorts(const arch::Block& component, const arch::SystemModel& systemModel) {
  auto model = component->getModel();
  auto catalog = catalogOf(systemModel).getOwnedInterfaceCatalog();
  auto& interfaces = catalog->getOwnedInterfaces();
  auto first = arch::SignalInterface::create(model, nilUuid());
  auto second = arch::SignalInterface::create(model, nilUuid());

  auto provided = arch::AtomicPort::create(model, nilUuid());
  provided->setAction(arch::PortAction(1));
  provided->setName(component->getName() + L"_P");
  provided->setBlock(component);
  provided->setType(first);

  auto required = arch::AtomicPort::create(model, nilUuid());
  required->setAction(arch::PortAction(0));
  required->setName(component->getName() + L"_R");
  required->setBlock(component);
  required->setType(second);

  interfaces.add(first);
  interfaces.add(second);
}

// Returns null when no port matches, so test the result before using it. Ports that are not atomic
// are skipped. The loop runs to the end, so of several ports with the same action the last one is
// returned.
std::unique_ptr<arch::Port> findPortByAction(const arch::Block& block, std::int32_t action) {
  std::unique_ptr<arch::Port> found;
  for (const auto& port : block->getOwnedPorts()) {
    auto atomic = dynamicCast<arch::AtomicPort>(port);
    if (atomic && static_cast<std::int32_t>(atomic->getAction()) == action) {
      found = std::make_unique<arch::Port>(port);
    }
  }
  return found;
}

}  // namespace dk::sysarch
