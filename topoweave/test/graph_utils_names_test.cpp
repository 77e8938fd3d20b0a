/*
 * Tests the names given to ports, the random UUIDs and the debug hook of the graph utilities. The
 * naming tests build small diagrams and show one rule from several sides: a subsystem's port takes
 * the name of its inner block, and other ports are called in or out, with an index only when the
 * block has several in that direction. The hook tests all work on one global object, so a test
 * that switches it on has to restore it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <stdexcept>

#include <boost/uuid/uuid.hpp>

#include "dk/sysarch/graph_utils.h"
#include "dravnik/dk_diagram_builder.h"

namespace {

using dk::sysarch::getPortName;

class PortNameTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so block names may repeat from test to test.
  DKDiagramBuilder b{L"top"};
};

struct NameCase {
  std::uint32_t inputs;
  std::uint32_t outputs;
  std::vector<std::wstring> inputNames;
  std::vector<std::wstring> outputNames;
};

TEST_F(PortNameTest, PlainBlocksNumberPortsOnlyWhenTheirDirectionHasSeveral) {
  const NameCase cases[] = {
      {1, 1, {L"B:in"}, {L"B:out"}},
      {2, 1, {L"B:in(0)", L"B:in(1)"}, {L"B:out"}},
      {1, 2, {L"B:in"}, {L"B:out(0)", L"B:out(1)"}},
      {0, 3, {}, {L"B:out(0)", L"B:out(1)", L"B:out(2)"}},
  };
  int n = 0;
  for (const NameCase& c : cases) {
    // Each case gets a level of its own, Level0, Level1 and so on, so the block can be called B
    // every time.
    dkGraph* g =
        b.addSubsystem(b.top(), L"Level" + std::to_wstring(n++), {}, {})->getSubsystemGraph();
    DKBlock* block = b.addBlock(g, L"B", DK_PLAIN_BLOCK, c.inputs, c.outputs);
    for (std::uint32_t i = 0; i < c.inputs; ++i) {
      EXPECT_EQ(getPortName(block->getInputPort(i)), c.inputNames[i]);
    }
    for (std::uint32_t i = 0; i < c.outputs; ++i) {
      EXPECT_EQ(getPortName(block->getOutputPort(i)), c.outputNames[i]);
    }
  }
}

// Neither special port is an input, so both are named out, and since Demux has two outputs they
// get an index. Both get 0, so such names are not unique. The second argument of
// makePlainPortName() forces the index on or off: with true, the only input becomes in(0).
TEST_F(PortNameTest, SpecialPortsAreNamedAsOutputsUnlessInputs) {
  DKBlock* block = b.addBlock(b.top(), L"Demux", DK_PLAIN_BLOCK, 1, 2);
  dkPort* enable = b.addPort(block, DK_ENABLE_PORT);
  dkPort* state = b.addPort(block, DK_STATE_PORT);
  // Numbered by the owner's output-port count, as every port that is no input.
  EXPECT_EQ(getPortName(enable), L"Demux:out(0)");
  EXPECT_EQ(getPortName(state), L"Demux:out(0)");
  EXPECT_EQ(dk::sysarch::makePlainPortName(enable, false), L"Demux:out");
  EXPECT_EQ(dk::sysarch::makePlainPortName(block->getInputPort(0), true), L"Demux:in(0)");
}

// The names of the inner blocks already tell the ports apart, so no index is added although there
// are two in each direction.
TEST_F(PortNameTest, SubsystemPortsAreNamedAfterTheirInnerBlocksUnnumbered) {
  DKBlock* ctrl = b.addSubsystem(b.top(), L"Controller", {L"Setpoint", L"Meas"}, {L"u", L"v"});
  EXPECT_EQ(getPortName(ctrl->getInputPort(0)), L"Controller:Setpoint");
  EXPECT_EQ(getPortName(ctrl->getInputPort(1)), L"Controller:Meas");
  EXPECT_EQ(getPortName(ctrl->getOutputPort(1)), L"Controller:v");
  EXPECT_EQ(dk::sysarch::getSubsystemPortBlockName(ctrl->getOutputPort(0)), L"u");
}

// The added ports have no inner block and fall back to the plain rule. The new input is the second
// of two, hence in(1), and the new output is the only one, hence no index.
TEST_F(PortNameTest, SubsystemPortWithoutInnerBlockGetsItsPlainName) {
  DKBlock* sub = b.addSubsystem(b.top(), L"S", {L"x"}, {});
  dkPort* bare = b.addPort(sub, DK_INPUT_PORT);
  dkPort* bareOut = b.addPort(sub, DK_OUTPUT_PORT);
  EXPECT_EQ(dk::sysarch::getSubsystemPortBlockName(bare), L"");
  EXPECT_EQ(getPortName(bare), L"S:in(1)");
  EXPECT_EQ(getPortName(bareOut), L"S:out");
  EXPECT_EQ(getPortName(sub->getInputPort(0)), L"S:x");
}

TEST_F(PortNameTest, OnlyTypeCode131IsASubsystem) {
  DKBlock* sub = b.addSubsystem(b.top(), L"S", {L"x"}, {});
  DKBlock* lookalike = b.addBlock(b.top(), L"L", DK_LINKING_BLOCK, 1, 0);
  EXPECT_TRUE(dk::sysarch::isSubsystemBlock(sub));
  EXPECT_FALSE(dk::sysarch::isSubsystemBlock(lookalike));
  // Null is accepted here and is simply no subsystem, whereas getPortName() throws on it.
  EXPECT_FALSE(dk::sysarch::isSubsystemBlock(nullptr));
  EXPECT_EQ(getPortName(lookalike->getInputPort(0)), L"L:in");
}

TEST_F(PortNameTest, NamesFromHandles) {
  DKBlock* gain = b.addBlock(b.top(), L"Gain1", DK_PLAIN_BLOCK, 1, 1);
  EXPECT_EQ(dk::sysarch::getPortNameFromHandle(gain->getInputPort(0)->getHandle()), L"Gain1:in");
  // The handle is a valid one, but of a block and not of a port.
  EXPECT_THROW(dk::sysarch::getPortNameFromHandle(gain->getHandle()), std::invalid_argument);
  EXPECT_THROW(getPortName(nullptr), std::invalid_argument);
}

TEST(UuidTest, EachCallGivesANewVersion4Uuid) {
  std::set<boost::uuids::uuid> seen;
  for (int i = 0; i < 100; ++i) {
    const boost::uuids::uuid id = dk::sysarch::newRandomUuid();
    EXPECT_EQ(id.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(id.variant(), boost::uuids::uuid::variant_rfc_4122);
    seen.insert(id);
  }
  // A set drops duplicates, so 100 entries mean that no value came twice.
  EXPECT_EQ(seen.size(), 100u);
}

// The library builds its hook and the exported pointer to it with constinit,
// so both hold their values from load, before any initialiser runs. That
// compiles only while the hook's constructor can run at compile time: this
// one fails to build when it no longer can.
constinit DkTestingHook constantHook("Name", "Description", "Source", "Group", 0, nullptr);
// The address of an object with static storage is itself a constant, which is why the pointer can
// be constinit too.
constinit DkTestingHook* constantHookPointer = &constantHook;

TEST(GraphDebugHookTest, IsExportedUnderItsPlainName) {
  EXPECT_STREQ(constantHookPointer->getName(), "Name");
  ASSERT_NE(DKFEAT_SystemsEngineeringGraphDebug, nullptr);
  // Looks the name up unmangled among the loaded libraries. The symbol is a pointer variable, so
  // dlsym() returns the address of that pointer, which has to be dereferenced once to get the
  // hook.
  void* symbol = dlsym(RTLD_DEFAULT, "DKFEAT_SystemsEngineeringGraphDebug");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(*static_cast<DkTestingHook**>(symbol), DKFEAT_SystemsEngineeringGraphDebug);
}

TEST(GraphDebugHookTest, DescribesItselfAndStartsOff) {
  const DkTestingHook& hook = *DKFEAT_SystemsEngineeringGraphDebug;
  EXPECT_STREQ(hook.getName(), "SystemsEngineeringGraphDebug");
  EXPECT_STREQ(hook.getDescription(), "Enable SYSTEMS_ENG_GRAPH_DEBUG macro");
  EXPECT_STREQ(hook.getSource(), "utils/graphutils");
  EXPECT_STREQ(hook.getGroup(), "Dravnik Engine");
  EXPECT_EQ(hook.getInitialValue(), 0);
  EXPECT_EQ(hook.peekValue(), 0);
}

TEST(GraphDebugHookTest, CountsEveryCheck) {
  DkTestingHook& hook = *DKFEAT_SystemsEngineeringGraphDebug;
  // Counted relative to this value, since other code may already have checked the global hook. The
  // two isOn() calls add 2, and setting and ending the override adds nothing.
  const std::uint64_t before = hook.getAccessCount();
  EXPECT_FALSE(hook.isOn());
  {
    // The override ends with this scope, which puts the value back to 0 for later tests.
    DkTestingHookOverride on(hook, 1);
    EXPECT_TRUE(hook.isOn());
  }
  EXPECT_EQ(hook.getAccessCount(), before + 2);
  EXPECT_EQ(hook.peekValue(), 0);
}

}  // namespace
