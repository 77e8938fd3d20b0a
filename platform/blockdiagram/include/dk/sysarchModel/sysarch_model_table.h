/*
 * Describes the meta-model as macro lists that declare nothing until a caller supplies X and F.
 * Each class row passes on the name of its feature list, which the receiving macro calls with its
 * own F, so one edit to a list changes fields and accessors together. Ownership forms a tree: a
 * SystemModel owns a root graph and a catalog, a graph owns blocks and connections, and a block
 * owns its ports. LINK and SEQREF features cross that tree without owning, for instance from a
 * Component to its interface in the catalog. Unqualified type names resolve in the namespace of
 * the row's class.
 */
#pragma once

// The architecture meta-model, declared once. sysarch_model.h and its source
// generate the element classes, their handles, meta classes and JSON features
// from these lists.
//
// DK_SYSARCH_MODEL_CLASSES(X) calls X(namespace, Class, BaseHandle, BaseImpl,
// FEATURES) for every class, bases before derived classes.
// FEATURES(F, Class) calls F(Class, KIND, Type, Name, Extra) for each feature:
//   ATTR    value of type Type: getName() / setName(value)
//   LINK    non-owning reference to one Type: getName() / setName(handle)
//   OWN     owning reference to one Type: getName() / setName(handle)
//   SEQ     owning ordered collection: getName() -> ElementSequence<Type>&
//   SEQREF  non-owning ordered unique collection: getName() -> ElementSequence<Type>&
//   SET     owning unordered collection: getName() -> UnorderedElementSet<Type>&
//   MAP     owning collection keyed by name: getName() -> ElementMap<std::wstring, Type>&
//   CONT    the owner of type Type holding this element in its collection Extra:
//           getName() / setName(owner), the latter adding to owner->getExtra()

#define DK_SYSARCH_MODEL_CLASSES(X)                                                                \
  X(design, DataType, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_design_DataType)       \
  X(design, Descriptor, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_design_Descriptor)   \
  X(design, Port, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_design_Port)               \
  X(design, NumberedPort, Port, PortImpl, DK_SM_F_design_NumberedPort)                             \
  X(design, InputPort, NumberedPort, NumberedPortImpl, DK_SM_F_design_InputPort)                   \
  X(design, OutputPort, NumberedPort, NumberedPortImpl, DK_SM_F_design_OutputPort)                 \
  X(design, StatePort, OutputPort, OutputPortImpl, DK_SM_F_NONE)                                   \
  X(design, ControlPort, Port, PortImpl, DK_SM_F_design_ControlPort)                               \
  X(design, ConnectionPort, Port, PortImpl, DK_SM_F_NONE)                                          \
  X(design, ComponentInterface, ::kf::zero::Element, ::kf::zero::ElementImpl,                      \
    DK_SM_F_design_ComponentInterface)                                                             \
  X(design, DravnikFunctionInterface, ComponentInterface, ComponentInterfaceImpl, DK_SM_F_NONE)    \
  X(design, ComponentInterfaceCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl,               \
    DK_SM_F_design_ComponentInterfaceCatalog)                                                      \
  X(design, DataStoreCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl,                        \
    DK_SM_F_design_DataStoreCatalog)                                                               \
  X(design, DescriptorCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl,                       \
    DK_SM_F_design_DescriptorCatalog)                                                              \
  X(design, FunctionCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl,                         \
    DK_SM_F_design_FunctionCatalog)                                                                \
  X(design, DataTypeCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl,                         \
    DK_SM_F_design_DataTypeCatalog)                                                                \
  X(arch, PortInterface, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_NONE)               \
  X(arch, SignalElement, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_arch_SignalElement) \
  X(arch, SignalInterface, PortInterface, PortInterfaceImpl, DK_SM_F_arch_SignalInterface)         \
  X(arch, Port, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_arch_Port)                   \
  X(arch, AtomicPort, Port, PortImpl, DK_SM_F_arch_AtomicPort)                                     \
  X(arch, Block, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_arch_Block)                 \
  X(arch, Component, Block, BlockImpl, DK_SM_F_arch_Component)                                     \
  X(arch, CompositeComponent, Component, ComponentImpl, DK_SM_F_arch_CompositeComponent)           \
  X(arch, Connection, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_arch_Connection)       \
  X(arch, SignalConn, Connection, ConnectionImpl, DK_SM_F_NONE)                                    \
  X(arch, BlockConnectorGraph, ::kf::zero::Element, ::kf::zero::ElementImpl,                       \
    DK_SM_F_arch_BlockConnectorGraph)                                                              \
  X(arch, PortInterfaceCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl,                      \
    DK_SM_F_arch_PortInterfaceCatalog)                                                             \
  X(arch, ModelCatalog, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_arch_ModelCatalog)   \
  X(arch, SystemModel, ::kf::zero::Element, ::kf::zero::ElementImpl, DK_SM_F_arch_SystemModel)

// Expands to nothing, yet the class still gets its own body, handle and meta class. It keeps what
// it inherits: a StatePort has the Descriptor, Index and Type of its bases.
#define DK_SM_F_NONE(F, C)

// No name is listed here; DataTypeCatalog holds its data types in a map keyed by a wide string.
#define DK_SM_F_design_DataType(F, C) \
  F(C, ATTR, std::wstring, Prefix, _) \
  F(C, ATTR, ::dk::sysarchModel::Checksum, Checksum, _)

// Unit and both dimension features are text, not numbers. SamplingMode is a plain 32-bit integer,
// unlike DimsMode next to it, so its declared type does not limit it to known modes. The DataType
// is only linked; a DataTypeCatalog is what owns such elements.
#define DK_SM_F_design_Descriptor(F, C)      \
  F(C, LINK, DataType, DataType, _)          \
  F(C, ATTR, BusType_T, BusType, _)          \
  F(C, ATTR, std::wstring, Unit, _)          \
  F(C, ATTR, std::wstring, Dims, _)          \
  F(C, ATTR, std::wstring, SymDims, _)       \
  F(C, ATTR, DimensionsMode_T, DimsMode, _)  \
  F(C, ATTR, Dk_Complexity_T, Complexity, _) \
  F(C, ATTR, std::int32_t, SamplingMode, _)  \
  F(C, ATTR, DkPortMessageMode, MessageMode, _)

// The field initialiser yields 0, which is PortType::Input. Nothing in these lists ties Type to
// the class of the port, so the two have to be kept in agreement by whoever creates it.
#define DK_SM_F_design_Port(F, C) F(C, ATTR, PortType, Type, _)

// Input, output and state ports get an index from here. Control and connection ports derive from
// Port directly and have none.
#define DK_SM_F_design_NumberedPort(F, C) F(C, ATTR, std::int32_t, Index, _)

// A feature may share its type's name, since the name is used only with a get, set or m prefix.
// The link is declared separately for input, output and control ports, so it cannot be read
// through a NumberedPort or Port handle without converting first.
#define DK_SM_F_design_InputPort(F, C) F(C, LINK, Descriptor, Descriptor, _)

#define DK_SM_F_design_OutputPort(F, C) F(C, LINK, Descriptor, Descriptor, _)

// The field initialisers yield 0 for both enumerations, that is Enable and Rising.
// TriggerType::None is 4, so a zero value does not mean "no trigger".
#define DK_SM_F_design_ControlPort(F, C)      \
  F(C, LINK, Descriptor, Descriptor, _)       \
  F(C, ATTR, ControlPortType, ControlType, _) \
  F(C, ATTR, TriggerType, TriggerType, _)

// Left and right connection ports have the same class, so the sequence holding them and their Type
// (3 or 4) tell the sides apart. Parent and Children refer to other interfaces without owning
// them. Parent is a LINK, not a CONT feature, so it names no collection that its setter would add
// to.
#define DK_SM_F_design_ComponentInterface(F, C)                  \
  F(C, SEQ, InputPort, OwnedInputPorts, _)                       \
  F(C, SEQ, OutputPort, OwnedOutputPorts, _)                     \
  F(C, SEQ, ControlPort, OwnedControlPorts, _)                   \
  F(C, SEQ, ConnectionPort, OwnedLeftConnectionPorts, _)         \
  F(C, SEQ, ConnectionPort, OwnedRightConnectionPorts, _)        \
  F(C, ATTR, std::wstring, SID, _)                               \
  F(C, LINK, ComponentInterface, Parent, _)                      \
  F(C, SEQREF, ComponentInterface, Children, _)                  \
  F(C, ATTR, ::dk::sysarchModel::Checksum, ContentChecksum, _)   \
  F(C, ATTR, ::dk::sysarchModel::Checksum, InterfaceChecksum, _) \
  F(C, ATTR, ::dk::sysarchModel::Checksum, ParameterChecksum, _)

// The map also takes a DravnikFunctionInterface, whose handle derives from ComponentInterface.
// Components reach their interface through a link, so the owner is this map and not the component.
#define DK_SM_F_design_ComponentInterfaceCatalog(F, C) \
  F(C, MAP, ComponentInterface, OwnedComponentInterfaces, _)

// The element type is the general Element, so the declaration allows elements of different
// classes. Use dynamicCast to test what an entry is; the checked conversion throws on a mismatch.
#define DK_SM_F_design_DataStoreCatalog(F, C) F(C, SEQ, ::kf::zero::Element, OwnedDataStores, _)

// Owns the descriptors that ports and signal elements merely link to. The set is unordered, so do
// not derive numbering or output order from iterating it.
#define DK_SM_F_design_DescriptorCatalog(F, C) F(C, SET, Descriptor, OwnedDescriptors, _)

#define DK_SM_F_design_FunctionCatalog(F, C) F(C, SEQ, ::kf::zero::Element, OwnedFunctions, _)

#define DK_SM_F_design_DataTypeCatalog(F, C) F(C, MAP, DataType, OwnedDataTypes, _)

// The qualifier is needed because the list expands inside namespace arch, which has no Descriptor
// of its own.
#define DK_SM_F_arch_SignalElement(F, C) F(C, LINK, design::Descriptor, Descriptor, _)

// An ordered sequence, so the position of a signal within the interface is kept.
#define DK_SM_F_arch_SignalInterface(F, C) F(C, SEQ, SignalElement, Elements, _)

// A CONT feature generates accessors but no field. OwnedPorts must match the feature name in the
// Block list: setBlock(b) adds the port to b->getOwnedPorts(), so rename both together.
#define DK_SM_F_arch_Port(F, C) F(C, CONT, Block, Block, OwnedPorts)

// Plain Port would mean arch::Port here, hence design::Port for Contained. Those design ports
// belong to a ComponentInterface, and this sequence only refers to them. Action starts at 0, which
// is Required.
#define DK_SM_F_arch_AtomicPort(F, C) \
  F(C, LINK, PortInterface, Type, _)  \
  F(C, ATTR, PortAction, Action, _)   \
  F(C, SEQREF, design::Port, Contained, _)

// Names BlockConnectorGraph although its row comes later in the class list, which works because
// all names are declared beforehand. OwnedBlocks must match the map's name in the graph's list.
#define DK_SM_F_arch_Block(F, C)                            \
  F(C, CONT, BlockConnectorGraph, ParentGraph, OwnedBlocks) \
  F(C, SET, Port, OwnedPorts, _)

// Being a link, Realization lets several components share one interface.
#define DK_SM_F_arch_Component(F, C) F(C, LINK, design::ComponentInterface, Realization, _)

// This is where nesting comes from: a graph's map holds a composite, which owns a SubGraph, which
// again holds blocks. The map yields Block handles, so code walking down must test each one with
// dynamicCast to find the composites.
#define DK_SM_F_arch_CompositeComponent(F, C) F(C, OWN, BlockConnectorGraph, SubGraph, _)

// Both ends are ports owned by their blocks, so a connection owns neither. Only its Graph, through
// OwnedConnections, places it in the ownership tree.
#define DK_SM_F_arch_Connection(F, C) \
  F(C, LINK, Port, Src, _)            \
  F(C, LINK, Port, Dst, _)            \
  F(C, CONT, BlockConnectorGraph, Graph, OwnedConnections)

// SystemModel is a link because the ownership runs the other way, from the model to its RootGraph;
// an owning reference here would close a cycle. Blocks are found by key, while connections keep
// their order.
#define DK_SM_F_arch_BlockConnectorGraph(F, C) \
  F(C, LINK, SystemModel, SystemModel, _)      \
  F(C, MAP, Block, OwnedBlocks, _)             \
  F(C, SEQ, Connection, OwnedConnections, _)

#define DK_SM_F_arch_PortInterfaceCatalog(F, C) F(C, SET, PortInterface, OwnedInterfaces, _)

// Each catalog is a separate element held by a single owning reference. The getters return
// handles, and -> on an empty handle throws, so check for a catalog that may not have been set.
#define DK_SM_F_arch_ModelCatalog(F, C)                           \
  F(C, OWN, design::DataStoreCatalog, OwnedDataStoreCatalog, _)   \
  F(C, OWN, design::DescriptorCatalog, OwnedDescriptorCatalog, _) \
  F(C, OWN, design::FunctionCatalog, OwnedFunctionCatalog, _)     \
  F(C, OWN, PortInterfaceCatalog, OwnedInterfaceCatalog, _)       \
  F(C, OWN, design::DataTypeCatalog, OwnedDataTypeCatalog, _)     \
  F(C, OWN, design::ComponentInterfaceCatalog, OwnedComponentInterfaceCatalog, _)

// The root of the ownership tree. Links from components in RootGraph to interfaces in OwnedCatalog
// run between its two branches.
#define DK_SM_F_arch_SystemModel(F, C)         \
  F(C, OWN, BlockConnectorGraph, RootGraph, _) \
  F(C, OWN, ModelCatalog, OwnedCatalog, _)
