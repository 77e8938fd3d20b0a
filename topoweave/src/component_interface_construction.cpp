/*
 * Builds the design-model interface of a component block: its data, state, control and connection
 * ports, their descriptors and the data types these use. createInterface is the way in; it opens a
 * log of new elements and runs buildInterface, which fills the ports through initDataPort and
 * initControlPort, and both of these leave the compiled attributes to initDescriptor. New elements
 * pass through made(), which notes them in the thread's current log. If a step throws, the log
 * lets createInterface destroy what was built and pass the exception on.
 */
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "component_interface_access.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/design_utils.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_context.h"
#include "dravnik/dk_enums.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_types_dims.h"
#include "dravnik/dk_types_text.h"

namespace dk::sysarch::design {

namespace dsg = dk::sysarchModel::design;

namespace {

kf::zero::Uuid nil() { return kf::zero::nilUuid(); }

// The elements that the interface build under way has made, so that a build
// failing halfway can destroy them again. Null outside a build.
thread_local std::vector<kf::zero::Element>* madeByBuild = nullptr;

// Wrap each new element in this at the moment of its creation. An element created without it is
// not in the log and would stay in the model after a failed build. Outside a build it just returns
// its argument.
template <class E>
E made(E element) {
  if (madeByBuild != nullptr) madeByBuild->push_back(element);
  return element;
}

// Makes the current thread's interface build record into `log` while it lives.
class BuildRecord {
 public:
  // Remembers the log that was current before, so a build started within another one records into
  // its own log and the destructor then hands recording back to the outer one. The log must
  // outlive this object.
  explicit BuildRecord(std::vector<kf::zero::Element>& log) : previous_(madeByBuild) {
    madeByBuild = &log;
  }
  ~BuildRecord() { madeByBuild = previous_; }
  // A copy would restore the previous log a second time, at the wrong moment, so copying is ruled
  // out.
  BuildRecord(const BuildRecord&) = delete;
  BuildRecord& operator=(const BuildRecord&) = delete;

 private:
  std::vector<kf::zero::Element>* previous_;
};

// The shift moves the bus type's field down to bit zero and the mask cuts off the flags above it;
// messageModeOf reads its own field of the same word in the same way.
std::int32_t busTypeOf(std::uint32_t flags) {
  return static_cast<std::int32_t>((flags >> dkPort::kBusTypeShift) & dkPort::kTwoBitMask);
}

std::int32_t messageModeOf(std::uint32_t flags) {
  return static_cast<std::int32_t>((flags >> dkPort::kMessageModeShift) & dkPort::kTwoBitMask);
}

// The flags word of the block's port at the tool port's index, in the input
// list for an input port and the output list otherwise. A special port (state
// or control) may have no port at its index in that list; it then answers
// with its own flags rather than reading past the list.
std::uint32_t flagsFor(const DKBlock* block, const dkPort* toolPort) {
  const std::vector<dkPort*>& list =
      toolPort->getKind() == DK_INPUT_PORT ? block->getInputPorts() : block->getOutputPorts();
  const std::uint32_t index = toolPort->getIndex();
  return index < list.size() ? list[index]->getFlags() : toolPort->getFlags();
}

// A port with dynamic dimensions gets the shared DYN_DIMS value, since it has no fixed sizes to
// multiply.
DkDims compiledDims(const dkPort* port) {
  if (port->hasDynamicDims()) return *DkDims::DYN_DIMS;
  const std::vector<std::int32_t>& dims = port->getCompiledDims();
  // Only the values are written out; the count is kept within 32 bits.
  std::int64_t elements = 1;
  // The product is clamped after each factor, so the next multiplication of two 32-bit values
  // cannot overflow 64 bits. Sizes 3 and 4 give 12; 70000 and 70000 would give 4,900,000,000 and
  // are held at 2,147,483,647. An empty list leaves the count at 1.
  for (std::int32_t d : dims)
    elements = std::clamp<std::int64_t>(elements * d, INT32_MIN, INT32_MAX);
  return DkDims(static_cast<std::int32_t>(elements), static_cast<std::int32_t>(dims.size()),
                dims.data(), 0);
}

std::wstring dimsText(const dkPort* port) {
  if (port->hasDynamicDims()) return design_utils::dims2ustr(DkDims::DYN_DIMS);
  DkDims dims = compiledDims(port);
  return design_utils::dims2ustr(&dims);
}

// The block inside the component that stands for a data port: its Inport
// block for an input port, its Outport block for any other.
const DKBlock* innerPortBlock(const DKBlock* block, const dkPort* toolPort) {
  const DkGrClasses::DKContext& context = DkGrClasses::GetDKContext();
  return toolPort->getKind() == DK_INPUT_PORT
             ? context.getInportBlock(block, toolPort->getIndex())
             : context.getOutportBlock(block, toolPort->getIndex());
}

// Leaves the trigger type unset, because it depends on the kind of control port; buildInterface
// sets it afterwards.
dsg::ControlPort makeControlPort(kf::zero::Model& model, DKRootBD* blockDiagram,
                                 const DKBlock* block, const dkPort* toolPort,
                                 dsg::ControlPortType controlType) {
  dsg::ControlPort port = made(dsg::ControlPort::create(model, nil()));
  port->setControlType(controlType);
  ComponentInterfaceMgr::initControlPort(model, port, blockDiagram, block, toolPort,
                                         dsg::PortType::Control);
  return port;
}

}  // namespace

// Gives back a complete interface or throws with the build undone. The interface is not yet in the
// catalog; CollectInterfaces adds it.
ComponentInterfaceMgr::Interface ComponentInterfaceMgr::createInterface(
    kf::zero::Model& model, DKRootBD* blockDiagram, const DKBlock* block,
    const Checksums& checksums) {
  std::vector<kf::zero::Element> log;
  // Declared after the log, so it is destroyed first and the thread does not keep a pointer to a
  // dead vector.
  BuildRecord record(log);
  try {
    return buildInterface(model, blockDiagram, block, checksums);
  } catch (...) {
    // Nothing of the failed build stays: no design port stands for the
    // block's ports, and no element it made is left in the model.
    forgetDesignPorts(block);
    // Goes backwards, so that the newest elements are destroyed first and the interface, which was
    // logged before its ports, comes after them.
    for (auto it = log.rbegin(); it != log.rend(); ++it) (*it)->destroy();
    throw;
  }
}

// Expects to run inside createInterface, as it does no cleanup of its own when a step throws.
ComponentInterfaceMgr::Interface ComponentInterfaceMgr::buildInterface(kf::zero::Model& model,
                                                                       DKRootBD* blockDiagram,
                                                                       const DKBlock* block,
                                                                       const Checksums& checksums) {
  dkComponentInterfaceSupport& support = blockDiagram->getServices().getInterfaceSupport();
  const bool function = support.isFunction(block);
  Interface interface =
      made(function ? Interface(dsg::DravnikFunctionInterface::create(model, nil()))
                    : dsg::ComponentInterface::create(model, nil()));

  // Relies on the data ports standing at the front of the block's input list, since the loop uses
  // their count as the limit of an index into that list. The output loop below does the same.
  for (std::uint32_t i = 0; i < block->getGrNumDataInputPorts(); ++i) {
    const dkPort* toolPort = block->getInputPorts()[i];
    dsg::InputPort port = made(dsg::InputPort::create(model, nil()));
    initDataPort(model, port, blockDiagram, block, toolPort, dsg::PortType::Input);
    // Recording the tool port's handle lets getModeledPort find this design port later, when
    // signal edges are turned into elements.
    cacheDesignPort(toolPort, port);
    interface->getOwnedInputPorts().add(port);
  }
  for (std::uint32_t i = 0; i < block->getGrNumDataOutputPorts(); ++i) {
    const dkPort* toolPort = block->getOutputPorts()[i];
    dsg::OutputPort port = made(dsg::OutputPort::create(model, nil()));
    port->setIndex(static_cast<std::int32_t>(toolPort->getIndex()));
    initDataPort(model, port, blockDiagram, block, toolPort, dsg::PortType::Output);
    cacheDesignPort(toolPort, port);
    interface->getOwnedOutputPorts().add(port);
  }
  // The state port is owned among the output ports but is not recorded with cacheDesignPort;
  // recacheDesignPorts filters it out by its type for the same reason.
  if (const dkPort* state = block->getGrStatePort()) {
    dsg::StatePort port = made(dsg::StatePort::create(model, nil()));
    initDataPort(model, port, blockDiagram, block, state, dsg::PortType::Output);
    interface->getOwnedOutputPorts().add(port);
  }

  auto& controls = interface->getOwnedControlPorts();
  // A block has at most one control port of each kind here, and a null pointer means it has none.
  // The trigger port takes its trigger type from the support object; the other three get None.
  if (const dkPort* enable = block->getGrEnablePort()) {
    dsg::ControlPort port =
        makeControlPort(model, blockDiagram, block, enable, dsg::ControlPortType::Enable);
    port->setTriggerType(dsg::TriggerType::None);
    controls.add(port);
  }
  if (const dkPort* trigger = block->getGrTriggerPort()) {
    dsg::ControlPort port =
        makeControlPort(model, blockDiagram, block, trigger, dsg::ControlPortType::Trigger);
    support.setTriggerType(block, port);
    controls.add(port);
  }
  if (const dkPort* action = block->getGrActionPort()) {
    dsg::ControlPort port =
        makeControlPort(model, blockDiagram, block, action, dsg::ControlPortType::Action);
    port->setTriggerType(dsg::TriggerType::None);
    controls.add(port);
  }
  if (const dkPort* reset = block->getGrResetPort()) {
    dsg::ControlPort port =
        makeControlPort(model, blockDiagram, block, reset, dsg::ControlPortType::Reset);
    port->setTriggerType(dsg::TriggerType::None);
    controls.add(port);
  }

  // Connection ports carry just their side. They get no descriptor, index or design-port record,
  // so the block's counts are all that is needed.
  for (std::uint32_t i = 0; i < block->getGrNumLeftConnectionPorts(); ++i) {
    dsg::ConnectionPort port = made(dsg::ConnectionPort::create(model, nil()));
    port->setType(dsg::PortType::LeftConnection);
    interface->getOwnedLeftConnectionPorts().add(port);
  }
  for (std::uint32_t i = 0; i < block->getGrNumRightConnectionPorts(); ++i) {
    dsg::ConnectionPort port = made(dsg::ConnectionPort::create(model, nil()));
    port->setType(dsg::PortType::RightConnection);
    interface->getOwnedRightConnectionPorts().add(port);
  }

  // A function interface is completed by its own step first and then by the one shared by both
  // kinds.
  if (function) support.completeFunctionInterface(block, interface);
  support.completeInterface(block, interface);

  // getInterface looks interfaces up by this same full path, so the name has to be set before the
  // interface is added to the catalog, and both places must keep using getFullPath(false).
  interface->setName(block->getFullPath(false));
  interface->setSID(block->getSID());
  // The order within the tuple is content, interface, parameter. sameChecksums compares these
  // stored words with fresh ones to decide whether the interface is still current.
  interface->setContentChecksum(std::get<0>(checksums).words);
  interface->setInterfaceChecksum(std::get<1>(checksums).words);
  interface->setParameterChecksum(std::get<2>(checksums).words);
  return interface;
}

// The port type must fit the real class of the port: Input for an InputPort, Output for an
// OutputPort or StatePort. It also chooses the cast through which the descriptor is attached.
void ComponentInterfaceMgr::initDataPort(kf::zero::Model& model, dsg::NumberedPort port,
                                         DKRootBD* blockDiagram, const DKBlock* block,
                                         const dkPort* toolPort, dsg::PortType portType) {
  port->setIndex(static_cast<std::int32_t>(toolPort->getIndex()));
  port->setType(portType);
  // A block without an inner block for the port (not every eligible block is
  // a subsystem with Inport and Outport blocks) leaves the port unnamed.
  if (const DKBlock* inner = innerPortBlock(block, toolPort)) port->setName(inner->getGrName());

  dsg::Descriptor descriptor = made(dsg::Descriptor::create(model, nil()));
  initDescriptor(model, descriptor, blockDiagram, block, toolPort);
  if (portType != dsg::PortType::Input)
    dsg::OutputPort(port)->setDescriptor(descriptor);
  else
    dsg::InputPort(port)->setDescriptor(descriptor);
}

// Control ports get a type and a descriptor but, unlike data ports, neither an index nor a name.
void ComponentInterfaceMgr::initControlPort(kf::zero::Model& model, dsg::ControlPort port,
                                            DKRootBD* blockDiagram, const DKBlock* block,
                                            const dkPort* toolPort, dsg::PortType portType) {
  port->setType(portType);
  dsg::Descriptor descriptor = made(dsg::Descriptor::create(model, nil()));
  initDescriptor(model, descriptor, blockDiagram, block, toolPort);
  port->setDescriptor(descriptor);
}

void ComponentInterfaceMgr::initDescriptor(kf::zero::Model& model, dsg::Descriptor descriptor,
                                           DKRootBD* blockDiagram, const DKBlock* block,
                                           const dkPort* toolPort) {
  // The descriptor is owned by the model's descriptor catalog, and the port refers to it.
  // modelCatalogOf throws when the diagram is null or has no application manager, which ends the
  // build.
  detail::modelCatalogOf(blockDiagram)
      ->getOwnedDescriptorCatalog()
      ->getOwnedDescriptors()
      .add(descriptor);
  dkBlockDiagramServices& services = blockDiagram->getServices();
  descriptor->setDataType(
      createAndInitDataType(model, blockDiagram, toolPort->getCompiledDataTypeId()));

  const std::uint32_t flags = flagsFor(block, toolPort);
  const std::int32_t busType = busTypeOf(flags);
  descriptor->setBusType(static_cast<BusType_T>(busType));
  descriptor->setUnit(ConvertStdStringToUString(
      services.getUnitTable().getUserSpecifiedUnitExpr(toolPort->getCompiledUnitId())));

  std::int32_t messageMode = 0;
  // The compiled dimensions, complexity and modes are read just for a port that does not carry a
  // virtual bus. A virtual bus gets fixed values instead: dimensions "[-1]", symbolic dimensions
  // "inherit", real complexity, and 0 for both sampling and message mode.
  if (busType != BUS_TYPE_VIRTUAL) {
    descriptor->setDims(dimsText(toolPort));
    descriptor->setSymDims(design_utils::symdims2ustr(toolPort->getCompiledSymbolicDimsId(),
                                                      &services.getSymbolicDimsTable()));
    const dkCompiledBlock& compiled = block->getCompiledBlock();
    const std::uint32_t index = toolPort->getIndex();
    const bool input = toolPort->getKind() == DK_INPUT_PORT;
    // The compiled block keeps input and output attributes apart under the same index numbers, so
    // the port's kind has to choose the accessor.
    descriptor->setDimsMode(input ? compiled.getInputPortDimensionsMode(index)
                                  : compiled.getOutputPortDimensionsMode(index));
    descriptor->setComplexity(toolPort->getCompComplexity());
    descriptor->setSamplingMode(input ? compiled.getInputPortSamplingMode(index)
                                      : compiled.getOutputPortSamplingMode(index));
    messageMode = messageModeOf(flags);
  } else {
    descriptor->setDims(L"[-1]");
    descriptor->setSymDims(L"inherit");
    descriptor->setDimsMode(DIMENSIONS_MODE_INHERIT);
    descriptor->setComplexity(DK_COMPLEXITY_REAL);
    descriptor->setSamplingMode(0);
  }
  descriptor->setMessageMode(static_cast<DkPortMessageMode>(messageMode));
}

// Data types are shared through the catalog under their name: ten ports of one type end up with
// one element.
dsg::DataType ComponentInterfaceMgr::createAndInitDataType(kf::zero::Model& model,
                                                           const DKRootBD* blockDiagram,
                                                           int dataTypeId) {
  const DKTypeSys::DataTypeTable& table = blockDiagram->getServices().getDataTypeTable();
  const DKTypeSys::DataType* type = table.getDataType(dataTypeId);
  const bool builtIn = table.checkForBuiltInDataType(dataTypeId);
  const bool alias = type->query(DKTypeSys::DK_DTQ_IS_ALIAS);
  std::wstring prefix, name;
  design_utils::dt2ustr(type, &table, prefix, name);

  auto& types =
      detail::modelCatalogOf(blockDiagram)->getOwnedDataTypeCatalog()->getOwnedDataTypes();
  dsg::DataType existing = types.find(name);
  // A type found here was not made by this call and does not enter the log through it, so undoing
  // a failed build leaves types from earlier builds in place.
  if (existing.isValid()) return existing;
  dsg::DataType madeType = made(dsg::DataType::create(model, nil()));
  madeType->setName(name);
  madeType->setPrefix(prefix);
  // The checksum is stored just for types that are neither built in nor an alias.
  if (!builtIn && !alias) madeType->setChecksum(type->getChecksum().words);
  types.add(madeType);
  return madeType;
}

}  // namespace dk::sysarch::design
