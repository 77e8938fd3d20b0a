#pragma once

// Factories for the meta-model elements an architecture is made of. One thread
// at a time; errors of the meta-model pass out as kf::zero::Exception.

#include <cstdint>
#include <memory>
#include <string>

#include "dk/sysarch/topoweave_export.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/model.h"

class DKBlock;

namespace dk::sysarch {

// Factories for the groups of meta-model elements an architecture is made of.
// Each creates its elements with the nil uuid, links them and registers them
// in the catalogs of `systemModel` (which must have them, as Architecture
// builds them), and returns the element the caller goes on with. Empty element
// arguments make them throw `kf::zero::Exception`.

// A component interface named `name` in the component-interface catalog.
TOPOWEAVE_API dk::sysarchModel::design::ComponentInterface createComponentInterface(
    const dk::sysarchModel::arch::SystemModel& systemModel, const std::wstring& name);

// A descriptor with the default settings (dims "[-1]", symbolic dims
// "inherit", dims mode -1, complexity 0, bus type 1, message mode 0) in the
// descriptor catalog.
TOPOWEAVE_API dk::sysarchModel::design::Descriptor createDefaultDescriptor(
    const dk::sysarchModel::arch::SystemModel& systemModel);

// An OutputPort (type 1) appended to the interface's output ports, or an
// InputPort (type 0) appended to its input ports, with a new default
// descriptor.
TOPOWEAVE_API dk::sysarchModel::design::Port createDesignPort(
    const dk::sysarchModel::arch::SystemModel& systemModel,
    const dk::sysarchModel::design::ComponentInterface& componentInterface, bool output,
    const std::wstring& name);

// An unnamed SignalInterface in the port-interface catalog with one element
// named like the design port and sharing its descriptor.
TOPOWEAVE_API dk::sysarchModel::arch::PortInterface createPortInterface(
    const dk::sysarchModel::arch::SystemModel& systemModel,
    const dk::sysarchModel::design::Port& designPort);

// A SignalElement named `name` appended to `signalInterface`, sharing the
// design port's descriptor.
TOPOWEAVE_API std::unique_ptr<dk::sysarchModel::arch::SignalElement> createSignalElement(
    const kf::zero::Model& model, const std::wstring& name,
    const dk::sysarchModel::arch::SignalInterface& signalInterface,
    const dk::sysarchModel::design::Port& designPort);

// A CompositeComponent in `parentGraph` named after the block's graphical name,
// realised by `componentInterface`, with a sub-graph named after the interface.
TOPOWEAVE_API dk::sysarchModel::arch::Component createSubsystemComponent(
    const dk::sysarchModel::arch::BlockConnectorGraph& parentGraph, const DKBlock* block,
    const dk::sysarchModel::design::ComponentInterface& componentInterface);

// The ports <name>_P (action 1) and <name>_R (action 0) on `component`, each
// typed by its own new signal interface, both added to the port-interface
// catalog.
TOPOWEAVE_API void createComponentPorts(const dk::sysarchModel::arch::Block& component,
                                        const dk::sysarchModel::arch::SystemModel& systemModel);

// The last of the block's ports (in set order) whose action is `action`, or
// null when none has it.
TOPOWEAVE_API std::unique_ptr<dk::sysarchModel::arch::Port> findPortByAction(
    const dk::sysarchModel::arch::Block& block, std::int32_t action);

}  // namespace dk::sysarch
