/*
 * Checks what a newly built component interface contains: its ports, their descriptors and the
 * data types these share. A test first describes blocks and compiled port attributes through the
 * diagram builder, and sets hooks and table entries through the diagram's services. It then calls
 * build, which finishes the diagram, attaches a manager and collects the interfaces, and compares
 * the resulting elements with the description. The description has to be complete before that
 * call, since the interfaces are built from it there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_package_diagram_services.h"

namespace {

using dk::sysarch::design::ComponentInterfaceMgr;
namespace dsg = dk::sysarchModel::design;

// Sets the three attributes that vary most between the tests and leaves the rest at their
// defaults. The arguments are three plain integers, so a swapped order would compile unnoticed.
dkCompiledPortAttributes attrs(std::int32_t dataType, std::int32_t busType,
                               std::int32_t messageMode) {
  dkCompiledPortAttributes a;
  a.dataTypeId = dataType;
  a.setBusType(busType);
  a.setMessageMode(messageMode);
  return a;
}

class InterfaceConstructionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    builder = std::make_unique<DKDiagramBuilder>(L"m");
    // Taken from the diagram while the builder still holds it and used after finish as well, which
    // relies on finish handing over this same diagram object and not a copy.
    services = &builder->diagram()->getServices();
  }

  // Finishes the diagram and attaches a manager.
  void attach() {
    // Ownership passes from the builder to bd here, so blocks, ports and attributes are added
    // before this call.
    bd = builder->finish();
    bd->setFlags(DKRootBD::HAS_COMPONENT_INTERFACES);
    auto* app = bd->getAppMgr();
    auto made = std::make_unique<ComponentInterfaceMgr>(bd.get(), app->getRootModel());
    app->setComponentInterfaceMgr(made);
    mgr = app->getComponentInterfaceMgr().get();
  }

  // Attaches a manager and builds every interface.
  void build() {
    attach();
    mgr->CollectInterfaces(bd.get());
  }

  dsg::DataType typeNamed(const std::wstring& name) {
    // Looks up by name alone; the prefix plays no part.
    return mgr->getModelCatalog()->getOwnedDataTypeCatalog()->getOwnedDataTypes().find(name);
  }

  std::unique_ptr<DKDiagramBuilder> builder;
  dkBlockDiagramServices* services = nullptr;
  std::unique_ptr<DKRootBD> bd;
  ComponentInterfaceMgr* mgr = nullptr;
};

// A build that fails halfway leaves nothing behind: no interface, no design
// port standing for the block's ports, and none of the elements it made.
TEST_F(InterfaceConstructionTest, FailedBuildLeavesNothingBehind) {
  DKBlock* s = builder->addSubsystem(builder->top(), L"S", {L"i0"}, {L"o0"});
  // Gives the input a data type of its own, so that the failed build has a type element to take
  // back as well.
  builder->setCompiled(s->getInputPort(0), attrs(8, 0, 0));
  // The completer runs after the ports have been added, as the function-block test below shows.
  // Throwing here therefore hits the build at a point where ports already exist and have to be
  // undone.
  services->getInterfaceSupport().setInterfaceCompleter(
      [](const DKBlock*, const kf::zero::Element&) {
        throw std::runtime_error("cannot complete");
      });
  attach();
  auto* app = bd->getAppMgr();
  auto catalog = mgr->getModelCatalog();
  // The counts are taken after attach and before the failing call, so elements that attaching
  // itself adds do not disturb the comparison.
  const std::size_t elements = app->getRootModel()->getTopLevelElements().size();
  const std::size_t descriptors =
      catalog->getOwnedDescriptorCatalog()->getOwnedDescriptors().size();
  const std::size_t types = catalog->getOwnedDataTypeCatalog()->getOwnedDataTypes().size();
  // The completer's exception must reach the caller unchanged; cleaning up must not swallow or
  // replace it.
  EXPECT_THROW(mgr->CollectInterfaces(bd.get()), std::runtime_error);
  EXPECT_FALSE(mgr->getInterface(s).isValid());
  EXPECT_TRUE(mgr->getModeledPort(s->getInputPort(0)).isNull());
  EXPECT_TRUE(mgr->getModeledPort(s->getOutputPort(0)).isNull());
  EXPECT_EQ(app->getRootModel()->getTopLevelElements().size(), elements);
  EXPECT_EQ(catalog->getOwnedDescriptorCatalog()->getOwnedDescriptors().size(), descriptors);
  EXPECT_EQ(catalog->getOwnedDataTypeCatalog()->getOwnedDataTypes().size(), types);
}

TEST_F(InterfaceConstructionTest, PortOrderAndTypes) {
  DKBlock* s = builder->addSubsystem(builder->top(), L"S", {L"i0", L"i1"}, {L"o0"});
  // The state port is added first but is expected behind o0 in the output list. The control ports
  // are expected in the order given here.
  for (std::int32_t kind :
       {DK_STATE_PORT, DK_ENABLE_PORT, DK_TRIGGER_PORT, DK_ACTION_PORT, DK_RESET_PORT,
        DK_LEFT_CONNECTION_PORT, DK_LEFT_CONNECTION_PORT, DK_RIGHT_CONNECTION_PORT})
    builder->addPort(s, kind);
  // The hook marks whatever port it receives as Rising. Since the other control ports are expected
  // to stay at None, this also proves that it is called for the trigger port alone.
  services->getInterfaceSupport().setTriggerTypeSetter(
      [](const DKBlock*, const kf::zero::Element& port) {
        dsg::ControlPort(port)->setTriggerType(dsg::TriggerType::Rising);
      });
  build();
  dsg::ComponentInterface i = mgr->getInterface(s);
  ASSERT_TRUE(i.isValid());
  // The block was not declared a function, so the cast to the function interface has to fail.
  EXPECT_FALSE(kf::zero::dynamicCast<dsg::DravnikFunctionInterface>(i).isValid());

  auto inputs = i->getOwnedInputPorts().toVector();
  ASSERT_EQ(inputs.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(inputs[k]->getIndex(), k);
    EXPECT_EQ(inputs[k]->getType(), dsg::PortType::Input);
    EXPECT_TRUE(inputs[k]->getDescriptor().isValid());
    EXPECT_TRUE(mgr->getModeledPort(s->getInputPort(k)) == inputs[k]);
  }
  auto outputs = i->getOwnedOutputPorts().toVector();
  // One ordinary output plus the state port. The cast below tells them apart, because both report
  // the type Output.
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_FALSE(kf::zero::dynamicCast<dsg::StatePort>(outputs[0]).isValid());
  EXPECT_EQ(outputs[0]->getName(), L"o0");
  EXPECT_TRUE(kf::zero::dynamicCast<dsg::StatePort>(outputs[1]).isValid());
  EXPECT_EQ(outputs[1]->getType(), dsg::PortType::Output);
  EXPECT_TRUE(outputs[1]->getDescriptor().isValid());
  // The state port has an element in the interface but no entry in the design-port cache, so the
  // lookup by block port finds nothing.
  EXPECT_TRUE(mgr->getModeledPort(s->getGrStatePort()).isNull());

  // One row per control port, in the order in which the ports were added to the block.
  struct Control {
    dsg::ControlPortType control;
    dsg::TriggerType trigger;
  } expected[] = {{dsg::ControlPortType::Enable, dsg::TriggerType::None},
                  {dsg::ControlPortType::Trigger, dsg::TriggerType::Rising},
                  {dsg::ControlPortType::Action, dsg::TriggerType::None},
                  {dsg::ControlPortType::Reset, dsg::TriggerType::None}};
  auto controls = i->getOwnedControlPorts().toVector();
  ASSERT_EQ(controls.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(controls[k]->getType(), dsg::PortType::Control);
    EXPECT_EQ(controls[k]->getControlType(), expected[k].control);
    EXPECT_EQ(controls[k]->getTriggerType(), expected[k].trigger);
    EXPECT_TRUE(controls[k]->getDescriptor().isValid());
    EXPECT_EQ(controls[k]->getName(), L"");
  }

  auto left = i->getOwnedLeftConnectionPorts().toVector();
  auto right = i->getOwnedRightConnectionPorts().toVector();
  ASSERT_EQ(left.size(), 2u);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(left[1]->getType(), dsg::PortType::LeftConnection);
  EXPECT_EQ(right[0]->getType(), dsg::PortType::RightConnection);
  EXPECT_EQ(right[0]->getName(), L"");
  // 2 inputs, 1 output, the state port and 4 control ports; none for connections.
  EXPECT_EQ(mgr->getModelCatalog()->getOwnedDescriptorCatalog()->getOwnedDescriptors().size(), 8u);
}

TEST_F(InterfaceConstructionTest, DescriptorsCarryTheCompiledAttributes) {
  DKTypeSys::DataTypeTable& types = services->getDataTypeTable();
  // The ids have to exist before the attributes below can refer to them.
  int fix = types.addFixptType("q12_4", "fixed(1,16,4)");
  int n = services->getSymbolicDimsTable().getSymbolicDimsId("N");
  int unit = services->getUnitTable().getUnitId("m/s");
  DKBlock* s = builder->addSubsystem(builder->top(), L"S", {L"i0", L"i1"}, {L"o0"});

  dkCompiledPortAttributes i0 = attrs(0, 1, 1);
  i0.dims = {2, 3};
  i0.symbolicDimsId = n;
  i0.unitId = unit;
  i0.complexity = DK_COMPLEXITY_COMPLEX;
  i0.dimensionsMode = DIMENSIONS_MODE_VARIABLE;
  i0.samplingMode = DK_SAMPLING_MODE_FRAME_BASED;
  builder->setCompiled(s->getInputPort(0), i0);
  dkCompiledPortAttributes i1 = attrs(fix, 0, 0);
  // Dynamic dimensions are written as "[-1]", and the symbolic id -1 as "inherit".
  i1.dynamicDims = true;
  i1.symbolicDimsId = -1;
  builder->setCompiled(s->getInputPort(1), i1);
  // A virtual bus: the compiled dimensions and modes are not used.
  dkCompiledPortAttributes o0 = attrs(0, 2, 3);
  // These values differ from the expected results on purpose. If the build read them for a virtual
  // bus, "[7]" would appear in place of "[-1]".
  o0.dims = {7};
  o0.complexity = DK_COMPLEXITY_COMPLEX;
  o0.dimensionsMode = DIMENSIONS_MODE_VARIABLE;
  o0.samplingMode = DK_SAMPLING_MODE_FRAME_BASED;
  builder->setCompiled(s->getOutputPort(0), o0);
  build();

  dsg::ComponentInterface i = mgr->getInterface(s);
  dsg::Descriptor d0 = i->getOwnedInputPorts().at(0)->getDescriptor();
  // The input has bus type 1, so its compiled values are taken over, and ids are stored as text: n
  // becomes "N" and the unit id becomes "m/s".
  EXPECT_EQ(d0->getBusType(), 1);
  EXPECT_EQ(d0->getDims(), L"[2,3]");
  EXPECT_EQ(d0->getSymDims(), L"N");
  EXPECT_EQ(d0->getUnit(), L"m/s");
  EXPECT_EQ(d0->getComplexity(), DK_COMPLEXITY_COMPLEX);
  EXPECT_EQ(d0->getDimsMode(), DIMENSIONS_MODE_VARIABLE);
  EXPECT_EQ(d0->getSamplingMode(), DK_SAMPLING_MODE_FRAME_BASED);
  EXPECT_EQ(d0->getMessageMode(), 1);

  dsg::Descriptor d1 = i->getOwnedInputPorts().at(1)->getDescriptor();
  EXPECT_EQ(d1->getDims(), L"[-1]");
  EXPECT_EQ(d1->getSymDims(), L"inherit");
  EXPECT_EQ(d1->getDataType()->getPrefix(), L"fixdt:");
  EXPECT_EQ(d1->getDataType()->getName(), L"q12_4");
  // The element stores the words of the checksum that the type table holds for this type.
  EXPECT_EQ(d1->getDataType()->getChecksum(), types.getDataType(fix)->getChecksum().words);

  // With bus type 2 the dimensions {7} become "[-1]", complex becomes real, the sampling mode
  // becomes 0 and message mode 3 becomes 0. The bus type and the data type are still taken from
  // the port.
  dsg::Descriptor d2 = i->getOwnedOutputPorts().at(0)->getDescriptor();
  EXPECT_EQ(d2->getBusType(), 2);
  EXPECT_EQ(d2->getDims(), L"[-1]");
  EXPECT_EQ(d2->getSymDims(), L"inherit");
  EXPECT_EQ(d2->getDimsMode(), DIMENSIONS_MODE_INHERIT);
  EXPECT_EQ(d2->getComplexity(), DK_COMPLEXITY_REAL);
  EXPECT_EQ(d2->getSamplingMode(), 0);
  EXPECT_EQ(d2->getMessageMode(), 0);

  // Ports of one type name share one data-type element; built-in types have no checksum.
  EXPECT_TRUE(d0->getDataType() == d2->getDataType());
  EXPECT_EQ(d0->getDataType()->getName(), L"real64");
  EXPECT_EQ(d0->getDataType()->getPrefix(), L"");
  EXPECT_EQ(d0->getDataType()->getChecksum(), (dk::sysarchModel::Checksum{}));
  // Three ports but two types: i0 and o0 share real64, and i1 uses q12_4.
  EXPECT_EQ(mgr->getModelCatalog()->getOwnedDataTypeCatalog()->getOwnedDataTypes().size(), 2u);
}

TEST_F(InterfaceConstructionTest, DataTypeElementsByKind) {
  DKTypeSys::DataTypeTable& types = services->getDataTypeTable();
  // An empty prefix does not decide whether there is a checksum: truth and the alias Speed have
  // none, but timer_uint32_pair has one.
  struct Case {
    int id;
    const wchar_t* prefix;
    const wchar_t* name;
    bool hasChecksum;
  } cases[] = {
      {-1, L"Inherit:", L"auto", true},
      {8, L"", L"truth", false},
      {13, L"", L"timer_uint32_pair", true},
      {types.addStructType("SensorBus", "a,b"), L"Bus:", L"SensorBus", true},
      {types.addEnumType("Mode", "Off,On"), L"Enum:", L"Mode", true},
      {types.addAliasType("Speed", "real64"), L"", L"Speed", false},
  };
  // The subsystem has no ports, so it brings no data types of its own into the catalog.
  builder->addSubsystem(builder->top(), L"S", {}, {});
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    dsg::DataType t =
        ComponentInterfaceMgr::createAndInitDataType(mgr->getInterfaceModel(), bd.get(), c.id);
    EXPECT_EQ(t->getPrefix(), c.prefix);
    EXPECT_EQ(t->getName(), c.name);
    EXPECT_EQ(t->getChecksum() != dk::sysarchModel::Checksum{}, c.hasChecksum);
    // The element must be found in the catalog by its name, and a second call with the same id
    // must return that element and not add another.
    EXPECT_TRUE(typeNamed(c.name) == t);
    EXPECT_TRUE(ComponentInterfaceMgr::createAndInitDataType(mgr->getInterfaceModel(), bd.get(),
                                                             c.id) == t);
  }
}

TEST_F(InterfaceConstructionTest, FunctionBlocksGetFunctionInterfacesCompleted) {
  DKBlock* f = builder->addSubsystem(builder->top(), L"F", {L"x"}, {L"y"});
  std::vector<std::string> log;
  dkComponentInterfaceSupport& support = services->getInterfaceSupport();
  // This mark makes the build choose the function interface; the block is otherwise an ordinary
  // subsystem.
  support.setFunction(f, true);
  support.setFunctionInterfaceCompleter(
      [&](const DKBlock*, const kf::zero::Element&) { log.push_back("function"); });
  // Writes "early" if the input port is not there yet, so the expected log proves two things: the
  // ports are complete when this hook runs, and the function hook ran before it.
  support.setInterfaceCompleter([&](const DKBlock*, const kf::zero::Element& e) {
    log.push_back(dsg::ComponentInterface(e)->getOwnedInputPorts().size() == 1 ? "interface"
                                                                               : "early");
  });
  build();
  dsg::ComponentInterface i = mgr->getInterface(f);
  EXPECT_TRUE(kf::zero::dynamicCast<dsg::DravnikFunctionInterface>(i).isValid());
  EXPECT_EQ(i->getOwnedInputPorts().at(0)->getName(), L"x");
  EXPECT_EQ(log, (std::vector<std::string>{"function", "interface"}));
}

TEST_F(InterfaceConstructionTest, SpecialPortBeyondTheOutputListUsesItsOwnFlags) {
  // T has no output ports, so neither special port finds an output at its own index and each falls
  // back to its own attributes.
  DKBlock* t = builder->addSubsystem(builder->top(), L"T", {L"a"}, {});
  dkPort* state = builder->addPort(t, DK_STATE_PORT);
  dkPort* enable = builder->addPort(t, DK_ENABLE_PORT);
  builder->setCompiled(state, attrs(0, 1, 2));
  builder->setCompiled(enable, attrs(0, 3, 1));
  build();
  dsg::ComponentInterface i = mgr->getInterface(t);
  dsg::Descriptor ds = i->getOwnedOutputPorts().at(0)->getDescriptor();
  // The state port was given bus type 1 and message mode 2, and both come back unchanged. The
  // enable port likewise keeps 3 and 1.
  EXPECT_EQ(ds->getBusType(), 1);
  EXPECT_EQ(ds->getMessageMode(), 2);
  EXPECT_EQ(ds->getDimsMode(), DIMENSIONS_MODE_INHERIT);
  dsg::Descriptor de = i->getOwnedControlPorts().at(0)->getDescriptor();
  EXPECT_EQ(de->getBusType(), 3);
  EXPECT_EQ(de->getMessageMode(), 1);
}

// The state and control ports take the bus type, message mode, dimensions
// mode and sampling mode of the output port at their own index; dimensions
// and complexity stay their own.
TEST_F(InterfaceConstructionTest, SpecialPortsReadTheOutputPortAtTheirIndex) {
  // One output at index 0 is enough, because the state port and the enable port both have index 0
  // among their own kind.
  DKBlock* t = builder->addSubsystem(builder->top(), L"T", {}, {L"o0"});
  dkPort* state = builder->addPort(t, DK_STATE_PORT);
  dkPort* enable = builder->addPort(t, DK_ENABLE_PORT);
  dkCompiledPortAttributes out = attrs(0, 1, 2);
  out.dimensionsMode = DIMENSIONS_MODE_VARIABLE;
  out.samplingMode = DK_SAMPLING_MODE_FRAME_BASED;
  builder->setCompiled(t->getOutputPort(0), out);
  // Bus type 3 and message mode 1 differ from the 1 and 2 of the output port, so the results show
  // which port each value was read from.
  dkCompiledPortAttributes own = attrs(0, 3, 1);
  own.dims = {5};
  own.complexity = DK_COMPLEXITY_COMPLEX;
  builder->setCompiled(state, own);
  builder->setCompiled(enable, own);
  build();
  dsg::ComponentInterface i = mgr->getInterface(t);
  ASSERT_EQ(i->getOwnedOutputPorts().size(), 2u);
  // The state port follows o0 in the output list, hence index 1, while the enable port is the
  // first control port.
  dsg::Descriptor special[] = {i->getOwnedOutputPorts().at(1)->getDescriptor(),
                               i->getOwnedControlPorts().at(0)->getDescriptor()};
  for (const dsg::Descriptor& d : special) {
    EXPECT_EQ(d->getBusType(), 1);
    EXPECT_EQ(d->getMessageMode(), 2);
    EXPECT_EQ(d->getDimsMode(), DIMENSIONS_MODE_VARIABLE);
    EXPECT_EQ(d->getSamplingMode(), DK_SAMPLING_MODE_FRAME_BASED);
    EXPECT_EQ(d->getDims(), L"[5]");
    EXPECT_EQ(d->getComplexity(), DK_COMPLEXITY_COMPLEX);
  }
}

TEST_F(InterfaceConstructionTest, EligibleBlockWithoutInnerPortBlocksHasUnnamedPorts) {
  // A plain block has no graph inside, and so no Inport or Outport blocks that could name its
  // ports.
  DKBlock* g = builder->addBlock(builder->top(), L"G", DK_PLAIN_BLOCK, 2, 1);
  DKBlock* s = builder->addSubsystem(builder->top(), L"S", {L"named"}, {});
  builder->addPort(s, DK_INPUT_PORT);  // a second input without an Inport block
  // A plain block is not eligible by default; without this line G would get no interface.
  services->getInterfaceSupport().setEligible(g, true);
  build();
  dsg::ComponentInterface ig = mgr->getInterface(g);
  ASSERT_TRUE(ig.isValid());
  EXPECT_EQ(ig->getOwnedInputPorts().size(), 2u);
  EXPECT_EQ(ig->getOwnedInputPorts().at(1)->getName(), L"");
  EXPECT_EQ(ig->getOwnedOutputPorts().at(0)->getName(), L"");
  dsg::ComponentInterface is = mgr->getInterface(s);
  // Names are matched port by port: the first input finds its Inport block, and the second has
  // none and stays unnamed instead of borrowing a name.
  EXPECT_EQ(is->getOwnedInputPorts().at(0)->getName(), L"named");
  EXPECT_EQ(is->getOwnedInputPorts().at(1)->getName(), L"");
}

}  // namespace
