/*
 * Checks the element structure Architecture builds as components, ports and connections are added
 * through its methods. A new Architecture sets up a system model with a root graph and six
 * catalogs; addComponent then adds a block, sub-graph and component interface, and addPort adds a
 * port together with its design port, descriptor and signal interface. The tests follow the links
 * between these elements and the catalogs that own them. They also cover how names are made
 * unique, how empty arguments fail, and how a system model from another Architecture is adopted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dk/sysarch/architecture.h"

namespace {

using namespace dk::sysarchModel;
using dk::sysarch::Architecture;
using kf::zero::dynamicCast;
using kf::zero::Model;
using kf::zero::nilUuid;

// The model must stay declared before architecture, which is constructed from it.
class ArchitectureTest : public ::testing::Test {
 protected:
  Model model = Model::create(nilUuid());
  Architecture architecture{model};

  // Asks the architecture on every call, so the result follows whichever system model it holds at
  // that moment.
  arch::ModelCatalog catalog() { return architecture.getSystemModel()->getOwnedCatalog(); }
};

TEST_F(ArchitectureTest, LinksSystemModelAndRootGraphBothWays) {
  auto systemModel = architecture.getSystemModel();
  auto root = systemModel->getRootGraph();
  ASSERT_FALSE(root.isNull());
  // The link to the system model and the ownership by it are read through separate getters, so
  // both are checked.
  EXPECT_EQ(root->getSystemModel(), systemModel);
  EXPECT_EQ(root->getContainer(), systemModel);
  EXPECT_EQ(systemModel->getModel(), model);
  EXPECT_EQ(architecture.getModel(), model);
  EXPECT_TRUE(root->getOwnedBlocks().isEmpty());
}

TEST_F(ArchitectureTest, BuildsTheSixCatalogsInOrder) {
  auto c = catalog();
  ASSERT_FALSE(c.isNull());
  std::vector<std::string> classes;
  for (auto* e : c->getOwnedElements()) {
    classes.push_back(e->getMetaClass().getOcosQualifiedName());
    EXPECT_EQ(e->getContainerImpl(), c.get());
    EXPECT_TRUE(e->isEmpty());
  }
  // Names were collected in ownership order and vectors compare element by element, so swapping
  // two catalogs fails even though all six exist.
  EXPECT_EQ(
      classes,
      (std::vector<std::string>{
          "dk.sysarchModel.design.DataStoreCatalog", "dk.sysarchModel.design.DescriptorCatalog",
          "dk.sysarchModel.design.FunctionCatalog", "dk.sysarchModel.arch.PortInterfaceCatalog",
          "dk.sysarchModel.design.DataTypeCatalog",
          "dk.sysarchModel.design.ComponentInterfaceCatalog"}));
}

TEST_F(ArchitectureTest, ComponentsGetSubGraphsAndInterfaces) {
  auto first = architecture.addComponent(L"Ctrl");
  // The requested name is taken in the root graph, so a number is appended: "Ctrl" becomes
  // "Ctrl1".
  auto second = architecture.addComponent(L"Ctrl");
  EXPECT_EQ(first->getName(), L"Ctrl");
  EXPECT_EQ(second->getName(), L"Ctrl1");
  auto root = architecture.getSystemModel()->getRootGraph();
  EXPECT_EQ(dk::sysarch::getBlockNames(root), (std::vector<std::wstring>{L"Ctrl", L"Ctrl1"}));
  // Sub-graph and interface carry the final name, not the requested one: for the second component
  // both are "Ctrl1".
  for (const auto& c : {first, second}) {
    auto composite = dynamicCast<arch::CompositeComponent>(c);
    ASSERT_FALSE(composite.isNull());
    EXPECT_EQ(composite->getParentGraph(), root);
    EXPECT_EQ(composite->getSubGraph()->getName(), c->getName());
    EXPECT_EQ(composite->getRealization()->getName(), c->getName());
    // Components share the nil uuid, so they cannot be told apart by it; the tests compare handles
    // instead.
    EXPECT_EQ(c->getUuid(), nilUuid());
  }
  EXPECT_NE(first->getRealization(), second->getRealization());
  auto& interfaces = catalog()->getOwnedComponentInterfaceCatalog()->getOwnedComponentInterfaces();
  EXPECT_EQ(interfaces.find(L"Ctrl1"), second->getRealization());
}

TEST_F(ArchitectureTest, ComponentNamesAreUniqueAmongTheRootGraphsBlocksOnly) {
  auto outer = architecture.addComponent(L"Outer");
  // Set up by hand so that a block named "N" exists only in Outer's sub-graph. It does not take
  // part in the name check: the first root component keeps "N", and only the second becomes "N1".
  auto nested = arch::Block::create(model, nilUuid());
  nested->setName(L"N");
  nested->setParentGraph(arch::CompositeComponent(outer)->getSubGraph());
  EXPECT_EQ(architecture.addComponent(L"N")->getName(), L"N");
  EXPECT_EQ(architecture.addComponent(L"N")->getName(), L"N1");
  EXPECT_EQ(nested->getParentGraph(), arch::CompositeComponent(outer)->getSubGraph());
}

TEST_F(ArchitectureTest, AddComponentWithPortNamesAddsBlockPortsInOrder) {
  // Ports are added one after another, so the second "p" meets the first and becomes "p1", while
  // "q" is free.
  auto c = architecture.addComponent(L"C", {L"p", L"p", L"q"});
  auto names = dk::sysarch::getPortNames(c);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"p", L"p1", L"q"}));
  // Ports added by name alone are plain block ports and leave the component's interface without
  // input ports, whereas addPort puts a design port there.
  EXPECT_TRUE(c->getRealization()->getOwnedInputPorts().isEmpty());
}

// One row of the table below: the action passed to addPort and whether an output design port is
// expected.
struct ActionCase {
  std::int32_t action;
  bool output;
};

// Combines the fixture with the parameter, so each action runs on a fresh architecture.
class AddPortTest : public ArchitectureTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(AddPortTest, ActionChoosesTheDesignPortDirection) {
  const auto c = GetParam();
  auto component = architecture.addComponent(L"C");
  auto port = architecture.addPort(component, L"p", arch::PortAction(c.action));
  auto atomic = dynamicCast<arch::AtomicPort>(port);
  ASSERT_FALSE(atomic.isNull());
  // The action is stored as given, even a value such as -1 that only falls back to the input
  // direction.
  EXPECT_EQ(static_cast<std::int32_t>(atomic->getAction()), c.action);
  ASSERT_EQ(atomic->getContained().size(), 1u);
  auto designPort = atomic->getContained().at(0);
  auto realization = component->getRealization();
  // Exactly one of the two lists grows. Action 1 gives one output and no input; actions 0, 2 and
  // -1 give one input and no output.
  EXPECT_EQ(realization->getOwnedOutputPorts().size(), c.output ? 1u : 0u);
  EXPECT_EQ(realization->getOwnedInputPorts().size(), c.output ? 0u : 1u);
  EXPECT_EQ(designPort->getType(), c.output ? design::PortType::Output : design::PortType::Input);
  EXPECT_EQ(designPort->getName(), L"p");
  // The interface that serves as the port's type carries the port's name as well.
  EXPECT_EQ(atomic->getType()->getName(), L"p");
  EXPECT_EQ(atomic->getBlock(), component);
}

// Only 1 selects an output. The values 2 and -1 show that the other direction is the default, not
// a match on 0.
INSTANTIATE_TEST_SUITE_P(Actions, AddPortTest,
                         ::testing::Values(ActionCase{1, true}, ActionCase{0, false},
                                           ActionCase{2, false}, ActionCase{-1, false}));

TEST_F(ArchitectureTest, PortNamesAreUniquePerComponent) {
  auto a = architecture.addComponent(L"A");
  auto b = architecture.addComponent(L"B");
  EXPECT_EQ(architecture.addPort(a, L"p", arch::PortAction(0))->getName(), L"p");
  EXPECT_EQ(architecture.addPort(a, L"p", arch::PortAction(0))->getName(), L"p1");
  // Names are compared within one component, so b can have a "p" although a already has "p" and
  // "p1".
  EXPECT_EQ(architecture.addPort(b, L"p", arch::PortAction(1))->getName(), L"p");
}

TEST_F(ArchitectureTest, DesignPortGetsDefaultDescriptorSharedWithTheSignalElement) {
  auto component = architecture.addComponent(L"C");
  auto port = arch::AtomicPort(architecture.addPort(component, L"u", arch::PortAction(1)));
  // The port was added with action 1, so its design port is an OutputPort and this conversion
  // fits.
  auto designPort = design::OutputPort(port->getContained().at(0));
  auto d = designPort->getDescriptor();
  ASSERT_FALSE(d.isNull());
  EXPECT_EQ(d->getDims(), L"[-1]");
  EXPECT_EQ(d->getSymDims(), L"inherit");
  EXPECT_EQ(d->getDimsMode(), DimensionsMode_T(-1));
  EXPECT_EQ(d->getComplexity(), Dk_Complexity_T(0));
  EXPECT_EQ(d->getBusType(), BusType_T(1));
  EXPECT_EQ(d->getMessageMode(), DkPortMessageMode(0));
  EXPECT_TRUE(d->getDataType().isNull());
  EXPECT_EQ(d->getUnit(), L"");
  // The catalog owns the descriptor; the design port and the signal element only refer to it.
  EXPECT_TRUE(catalog()->getOwnedDescriptorCatalog()->getOwnedDescriptors().contains(d));

  auto signal = arch::SignalInterface(port->getType());
  ASSERT_EQ(signal->getElements().size(), 1u);
  EXPECT_EQ(signal->getElements().at(0)->getName(), L"u");
  // Compares the element itself, not its values: a change made through the port is also seen
  // through the signal element.
  EXPECT_EQ(signal->getElements().at(0)->getDescriptor(), d);
  EXPECT_TRUE(catalog()->getOwnedInterfaceCatalog()->getOwnedInterfaces().contains(signal));
}

TEST_F(ArchitectureTest, ConnectionsLieInTheSourceBlocksGraphAndKeepTheirName) {
  auto a = architecture.addComponent(L"A");
  auto b = architecture.addComponent(L"B");
  // A block in another graph, reached through the sub-graph of A.
  auto inner = architecture.addBlockPort(a, L"tmp");
  auto nested = arch::Block::create(model, nilUuid());
  nested->setParentGraph(arch::CompositeComponent(a)->getSubGraph());
  auto nestedPort = architecture.addBlockPort(nested, L"n");

  auto pa = architecture.addPort(a, L"y", arch::PortAction(1));
  auto pb = architecture.addPort(b, L"u", arch::PortAction(0));
  auto c1 = architecture.connectPorts(pa, pb, L"sig");
  // Repeats the same ports and the same name. Connections are neither merged nor renamed, so the
  // root graph ends up with two, both called "sig".
  auto c2 = architecture.connectPorts(pa, pb, L"sig");
  auto root = architecture.getSystemModel()->getRootGraph();
  EXPECT_EQ(c1->getName(), L"sig");
  EXPECT_EQ(c2->getName(), L"sig");
  EXPECT_EQ(c1->getGraph(), root);
  EXPECT_EQ(c1->getSrc(), pa);
  EXPECT_EQ(c1->getDst(), pb);
  EXPECT_EQ(root->getOwnedConnections().size(), 2u);
  EXPECT_TRUE(dynamicCast<arch::SignalConn>(c1).isValid());

  // The source block lies in A's sub-graph and the target block in the root graph. The source
  // decides, so the connection goes into the sub-graph.
  auto across = architecture.connectPorts(nestedPort, pb, L"x");
  EXPECT_EQ(across->getGraph(), arch::CompositeComponent(a)->getSubGraph());
  EXPECT_EQ(across->getDst(), pb);
  (void)inner;
}

TEST_F(ArchitectureTest, EmptyElementArgumentsFailWithTheFrameworkError) {
  auto component = architecture.addComponent(L"C");
  auto port = architecture.addPort(component, L"p", arch::PortAction(0));
  // Taken after the valid component and port exist, so that only what the failing calls leave
  // behind would change it.
  const auto before = model->getElementCount();
  EXPECT_THROW(architecture.addPort(arch::Component(), L"p", arch::PortAction(0)),
               kf::zero::Exception);
  EXPECT_THROW(architecture.addBlockPort(arch::Block(), L"p"), kf::zero::Exception);
  EXPECT_THROW(architecture.connectPorts(arch::Port(), port, L"c"), kf::zero::Exception);
  EXPECT_THROW(architecture.connectPorts(port, arch::Port(), L"c"), kf::zero::Exception);
  // A port on no block has no graph to go into.
  auto loose = arch::AtomicPort::create(model, nilUuid());
  EXPECT_THROW(architecture.connectPorts(loose, port, L"c"), kf::zero::Exception);
  // The one extra element is the loose port created for the last case.
  EXPECT_EQ(model->getElementCount(), before + 1);

  // A component with no realization (as derived for a block without an
  // interface) has nowhere to put a design port.
  auto bare = arch::CompositeComponent::create(model, nilUuid());
  // A second baseline, taken with bare already present, so here the count has to match exactly.
  const auto withBare = model->getElementCount();
  EXPECT_THROW(architecture.addPort(bare, L"p", arch::PortAction(1)), kf::zero::Exception);
  EXPECT_EQ(model->getElementCount(), withBare);
  // The count shows that no element was left over; this shows that the component was not given a
  // port either.
  EXPECT_TRUE(bare->getOwnedPorts().isEmpty());
}

TEST_F(ArchitectureTest, AdoptedSystemModelTakesLaterComponents) {
  auto otherModel = Model::create(nilUuid());
  Architecture other(otherModel);
  auto loaded = other.getSystemModel();
  // From here on, new elements are placed in the adopted system model, while the architecture
  // keeps the model it was constructed with.
  architecture.setSystemModel(loaded);
  auto c = architecture.addComponent(L"C");
  EXPECT_EQ(c->getParentGraph(), loaded->getRootGraph());
  // The component sits in a graph that came from otherModel, yet it is created in the
  // architecture's own model.
  EXPECT_EQ(c->getModel(), model);
  EXPECT_EQ(architecture.getModel(), model);
  // The component's interface is registered in the adopted system model's catalog, where it can be
  // found by the component's name.
  EXPECT_FALSE(loaded->getOwnedCatalog()
                   ->getOwnedComponentInterfaceCatalog()
                   ->getOwnedComponentInterfaces()
                   .find(L"C")
                   .isNull());
}

}  // namespace
