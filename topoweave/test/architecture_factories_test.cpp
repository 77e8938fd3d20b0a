/*
 * Exercises the free factory functions that add design ports, port interfaces, signal elements and
 * component ports to a system model. The fixture builds a fresh model per test, takes the system
 * model and its catalog from an Architecture, and measures a factory's effect by catalog size. The
 * factories build on each other: a component interface takes design ports, and a design port is
 * the source for a port interface and its signal elements. The closing test gives them empty
 * arguments and compares element counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/model_element_factories.h"
#include "dravnik/dk_diagram_builder.h"

namespace {

using namespace dk::sysarchModel;
using namespace dk::sysarch;
using kf::zero::dynamicCast;
using kf::zero::Model;
using kf::zero::nilUuid;

// Members initialise in declaration order, and each one is built from those above it, so moving
// systemModel above architecture would read an object not yet constructed.
class FactoriesTest : public ::testing::Test {
 protected:
  Model model = Model::create(nilUuid());
  Architecture architecture{model};
  arch::SystemModel systemModel = architecture.getSystemModel();
  arch::ModelCatalog catalog = systemModel->getOwnedCatalog();

  std::size_t descriptorCount() {
    return catalog->getOwnedDescriptorCatalog()->getOwnedDescriptors().size();
  }
  std::size_t interfaceCount() {
    return catalog->getOwnedInterfaceCatalog()->getOwnedInterfaces().size();
  }
};

TEST_F(FactoriesTest, DesignPortsByDirection) {
  auto ci = createComponentInterface(systemModel, L"CI");
  // Both directions run against the same ci, so the second pass starts with the first port's
  // descriptor already stored. That is why the count is taken afresh inside the loop.
  for (bool output : {true, false}) {
    SCOPED_TRACE(output);
    const auto before = descriptorCount();
    auto port = createDesignPort(systemModel, ci, output, L"p");
    EXPECT_EQ(port->getName(), L"p");
    EXPECT_EQ(descriptorCount(), before + 1);
    // Declared outside the branches because the descriptor is read through the concrete port
    // class, while the checks on it are the same for both directions.
    design::Descriptor d;
    if (output) {
      auto out = dynamicCast<design::OutputPort>(port);
      ASSERT_FALSE(out.isNull());
      EXPECT_EQ(out->getType(), design::PortType::Output);
      EXPECT_TRUE(ci->getOwnedOutputPorts().contains(out));
      d = out->getDescriptor();
    } else {
      auto in = dynamicCast<design::InputPort>(port);
      ASSERT_FALSE(in.isNull());
      EXPECT_EQ(in->getType(), design::PortType::Input);
      EXPECT_TRUE(ci->getOwnedInputPorts().contains(in));
      d = in->getDescriptor();
    }
    EXPECT_EQ(d->getDims(), L"[-1]");
    EXPECT_EQ(d->getBusType(), BusType_T(1));
  }
}

TEST_F(FactoriesTest, PortInterfaceHasOneElementSharingTheDescriptor) {
  auto ci = createComponentInterface(systemModel, L"CI");
  // With output false the factory yields an InputPort, as the test above shows, so this explicit
  // conversion from the general port type fits.
  auto port = design::InputPort(createDesignPort(systemModel, ci, false, L"u1"));
  auto pi = createPortInterface(systemModel, port);
  EXPECT_EQ(interfaceCount(), 1u);
  // The interface stays unnamed; the port's name goes to its single element instead.
  EXPECT_EQ(pi->getName(), L"");
  auto si = arch::SignalInterface(pi);
  ASSERT_EQ(si->getElements().size(), 1u);
  EXPECT_EQ(si->getElements().at(0)->getName(), L"u1");
  EXPECT_EQ(si->getElements().at(0)->getDescriptor(), port->getDescriptor());

  auto other = Model::create(nilUuid());
  // The element is created in the model passed first, even though si belongs to another one, and
  // is appended to si as its second element.
  auto extra = createSignalElement(other, L"extra", si, port);
  // The result can be empty, so it is checked before being dereferenced below.
  ASSERT_TRUE(extra);
  EXPECT_EQ((*extra)->getModel(), other);
  EXPECT_EQ((*extra)->getDescriptor(), port->getDescriptor());
  EXPECT_EQ(si->getElements().size(), 2u);
  EXPECT_EQ(si->getElements().at(1), *extra);
}

// Ports made elsewhere (a loaded interface) need not have the class their type
// code names; the element then shares the descriptor of the class the port has.
TEST_F(FactoriesTest, SignalElementsOfPortsWhoseClassDisagreesWithTheirType) {
  auto si = arch::SignalInterface::create(model, nilUuid());
  auto descriptor = createDefaultDescriptor(systemModel);

  // Class and type code disagree on purpose: an InputPort marked Output. Choosing the descriptor
  // by type code would look for an OutputPort here.
  auto input = design::InputPort::create(model, nilUuid());
  input->setType(design::PortType::Output);
  input->setDescriptor(descriptor);
  auto control = design::ControlPort::create(model, nilUuid());
  control->setType(design::PortType::Control);
  control->setDescriptor(descriptor);
  // This port gets no descriptor. Its element is still created and appended, with a null
  // descriptor, which is why three elements are expected at the end.
  auto plain = design::ConnectionPort::create(model, nilUuid());

  EXPECT_EQ((*createSignalElement(model, L"i", si, input))->getDescriptor(), descriptor);
  EXPECT_EQ((*createSignalElement(model, L"c", si, control))->getDescriptor(), descriptor);
  EXPECT_TRUE((*createSignalElement(model, L"p", si, plain))->getDescriptor().isNull());
  EXPECT_EQ(si->getElements().size(), 3u);
}

TEST_F(FactoriesTest, ComponentPortsAndFindingThemByAction) {
  auto component = architecture.addComponent(L"Ctrl");
  createComponentPorts(component, systemModel);
  EXPECT_EQ(interfaceCount(), 2u);
  auto provided = findPortByAction(component, 1);
  auto required = findPortByAction(component, 0);
  ASSERT_TRUE(provided && required);
  EXPECT_EQ((*provided)->getName(), L"Ctrl_P");
  EXPECT_EQ((*required)->getName(), L"Ctrl_R");
  auto p = arch::AtomicPort(*provided);
  auto r = arch::AtomicPort(*required);
  EXPECT_NE(p->getType(), r->getType());
  EXPECT_TRUE(catalog->getOwnedInterfaceCatalog()->getOwnedInterfaces().contains(p->getType()));
  EXPECT_FALSE(findPortByAction(component, 2));

  // Not made unique, and the port met last wins.
  createComponentPorts(component, systemModel);
  EXPECT_EQ(getPortNames(component),
            (std::vector<std::wstring>{L"Ctrl_P", L"Ctrl_R", L"Ctrl_P", L"Ctrl_R"}));
  auto last = findPortByAction(component, 1);
  // Action 1 now matches the first and the third port. The first is the one found before the
  // second call, so a different result means the search went on past it.
  EXPECT_NE(*last, *provided);
}

TEST_F(FactoriesTest, SubsystemComponentTakesTheBlockAndInterfaceNames) {
  DKDiagramBuilder builder(L"top");
  DKBlock* block = builder.addSubsystem(builder.top(), L"Plant", {}, {});
  // The interface carries the full path and the block only the last part, so the checks can tell
  // which source a name came from: the component takes "Plant", its sub-graph "top/Plant".
  auto ci = createComponentInterface(systemModel, L"top/Plant");
  auto root = systemModel->getRootGraph();
  auto component = createSubsystemComponent(root, block, ci);
  EXPECT_EQ(component->getName(), L"Plant");
  EXPECT_EQ(component->getRealization(), ci);
  EXPECT_EQ(component->getParentGraph(), root);
  EXPECT_EQ(arch::CompositeComponent(component)->getSubGraph()->getName(), L"top/Plant");
}

TEST_F(FactoriesTest, EmptyArgumentsFailBeforeCreatingAnything) {
  auto ci = createComponentInterface(systemModel, L"CI");
  // Taken after ci exists, so that ci is not counted as something a failing call left behind.
  const auto before = model->getElementCount();
  EXPECT_THROW(createDesignPort(systemModel, design::ComponentInterface(), true, L"p"),
               kf::zero::Exception);
  EXPECT_THROW(createPortInterface(systemModel, design::Port()), kf::zero::Exception);
  EXPECT_THROW(createComponentInterface(arch::SystemModel(), L"x"), kf::zero::Exception);
  EXPECT_THROW(createComponentPorts(arch::Block(), systemModel), kf::zero::Exception);
  EXPECT_THROW(findPortByAction(arch::Block(), 1), kf::zero::Exception);
  // A null block pointer is reported with the standard exception, unlike the empty element handles
  // above, which raise the framework's own.
  EXPECT_THROW(createSubsystemComponent(systemModel->getRootGraph(), nullptr, ci),
               std::invalid_argument);
  // A system model without catalogs.
  auto bare = arch::SystemModel::create(model, nilUuid());
  EXPECT_THROW(createDefaultDescriptor(bare), kf::zero::Exception);
  // The one extra element is bare itself; the seven failing calls added nothing.
  EXPECT_EQ(model->getElementCount(), before + 1);
}

}  // namespace
