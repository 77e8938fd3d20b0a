/*
 * Builds diagrams of nested graphs, blocks, ports, lines and links through a builder, then reads
 * them back by pointer, index, path and numeric handle. The builder keeps the diagram until
 * finish() passes it to the caller, and the handles of its objects stop resolving once that
 * diagram is destroyed. Calls that are refused throw, and several tests check that the graph is
 * unchanged afterwards. The last group covers the manager that a registered factory attaches
 * during finish(); that factory is shared by all diagrams, so it has to be cleared between tests.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"

namespace {

using Kind = DKObjectKind;

// GoogleTest makes a new fixture for each test, so every test starts with a fresh builder whose
// diagram is named "top".
class BuilderTest : public ::testing::Test {
 protected:
  DKDiagramBuilder b{L"top"};
};

TEST_F(BuilderTest, PortsAreIndexedPerKindInCreationOrder) {
  DKBlock* block = b.addBlock(b.top(), L"Mux", DK_PLAIN_BLOCK, 2, 1);
  // The block already has inputs 0 and 1, so this one gets index 2. The enable port counts within
  // its own kind and gets 0.
  dkPort* third = b.addPort(block, DK_INPUT_PORT);
  dkPort* enable = b.addPort(block, DK_ENABLE_PORT);

  ASSERT_EQ(block->getGrNumDataInputPorts(), 3u);
  EXPECT_EQ(block->getInputPorts()[2], third);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(block->getInputPort(i)->getIndex(), i);
    EXPECT_EQ(block->getInputPort(i)->getKind(), DK_INPUT_PORT);
    EXPECT_EQ(block->getInputPort(i)->getGrOwnerBlock(), block);
  }
  EXPECT_EQ(block->getOutputPort(0)->getKind(), DK_OUTPUT_PORT);
  // An index past the end gives null instead of throwing, so callers have to check the result.
  EXPECT_EQ(block->getOutputPort(1), nullptr);
  EXPECT_EQ(block->getGrEnablePort(), enable);
  EXPECT_EQ(enable->getIndex(), 0u);
  EXPECT_EQ(block->getGrTriggerPort(), nullptr);
  // Three inputs, one output and one enable port.
  EXPECT_EQ(block->getAllPorts().size(), 5u);
  // A second enable port is a logic_error, while a port kind the builder does not know is an
  // invalid_argument.
  EXPECT_THROW(b.addPort(block, DK_ENABLE_PORT), std::logic_error);
  EXPECT_THROW(b.addPort(block, 42), std::invalid_argument);
}

TEST_F(BuilderTest, EveryObjectIsFoundByItsHandleWithItsKind) {
  DKBlock* block = b.addBlock(b.top(), L"G", DK_PLAIN_BLOCK, 1, 0);
  dkPort* port = block->getInputPort(0);
  using DKGraphicalClasses::DKBlockDiagramAPI::Utility;

  EXPECT_EQ(DKBlock::Handle2Block(block->getHandle()), block);
  EXPECT_EQ(DKGrUtil::Handle2port(port->getHandle()), port);
  EXPECT_EQ(Utility::Handle2DravnikObject(port->getHandle())->getObjectKind(),
            Kind::DK_PORT_OBJECT);
  EXPECT_EQ(Utility::Handle2DravnikObject(block->getHandle())->getObjectKind(),
            Kind::DK_BLOCK_OBJECT);
  EXPECT_EQ(b.top()->getObjectKind(), Kind::DK_GRAPH_OBJECT);
  // The wrong kind of handle gives null rather than a miscast object.
  EXPECT_EQ(DKBlock::Handle2Block(port->getHandle()), nullptr);
  EXPECT_EQ(DKGrUtil::Handle2port(block->getHandle()), nullptr);
  // The cast to long long drops any fraction, so the inequality shows that a handle is not a whole
  // number.
  EXPECT_NE(block->getHandle(), static_cast<double>(static_cast<long long>(block->getHandle())));
}

TEST_F(BuilderTest, HandlesDieWithTheirDiagram) {
  DKBlock* block = b.addBlock(b.top(), L"G", DK_PLAIN_BLOCK, 1, 0);
  // The handles are copied out now because block and its port belong to the diagram and dangle
  // after bd.reset().
  const double blockHandle = block->getHandle();
  const double portHandle = block->getInputPort(0)->getHandle();
  std::unique_ptr<DKRootBD> bd = b.finish();
  const double bdHandle = bd->getHandle();
  // Proves that the handle resolves while the diagram lives; otherwise the null results below
  // would show nothing.
  ASSERT_EQ(dkGraph::getGraphFromHandle(bdHandle, false), bd->getTopGraph());
  bd.reset();
  EXPECT_EQ(DKBlock::Handle2Block(blockHandle), nullptr);
  EXPECT_EQ(DKGrUtil::Handle2port(portHandle), nullptr);
  EXPECT_EQ(dkGraph::getGraphFromHandle(bdHandle, false), nullptr);
}

TEST_F(BuilderTest, GraphFromHandleAnswersDiagramsAndSubsystemsOnly) {
  DKBlock* sub = b.addSubsystem(b.top(), L"Ctrl", {L"Setpoint"}, {L"u"});
  DKBlock* plain = b.addBlock(b.top(), L"G");
  // A diagram's handle leads to its top graph and a subsystem's handle to the graph inside it. A
  // plain block has no graph and gives null.
  EXPECT_EQ(dkGraph::getGraphFromHandle(b.diagram()->getHandle(), false), b.top());
  EXPECT_EQ(dkGraph::getGraphFromHandle(sub->getHandle(), false), sub->getSubsystemGraph());
  EXPECT_EQ(dkGraph::getGraphFromHandle(plain->getHandle(), false), nullptr);
  // The second argument chooses how an unknown handle is reported: null for false, an exception
  // for true.
  EXPECT_EQ(dkGraph::getGraphFromHandle(-7.5, false), nullptr);
  EXPECT_THROW(dkGraph::getGraphFromHandle(-7.5, true), std::invalid_argument);
  EXPECT_EQ(b.top()->getBlockDiagram(), b.diagram());
  EXPECT_EQ(sub->getSubsystemGraph()->getBlockDiagram(), b.diagram());
}

TEST_F(BuilderTest, SubsystemHasInnerPortBlocksByIndex) {
  DKBlock* sub = b.addSubsystem(b.top(), L"Ctrl", {L"Setpoint", L"Meas"}, {L"u"});
  const dkGraph* inner = sub->getSubsystemGraph();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(sub->getBlockType(), DK_SUBSYSTEM_BLOCK);
  EXPECT_EQ(inner->getParentBlock(), sub);
  EXPECT_EQ(inner->getName(), L"Ctrl");
  EXPECT_EQ(sub->getGrNumDataInputPorts(), 2u);
  EXPECT_EQ(sub->getGrNumDataOutputPorts(), 1u);
  // The index of an inner block equals the index of the outer port it stands for, so "Meas",
  // second in the list, is found at 1.
  EXPECT_EQ(inner->getPortMap().getInportBlock(1)->getName(), L"Meas");
  EXPECT_EQ(inner->getPortMap().getInportBlock(1)->getBlockType(), DK_INPORT_BLOCK);
  EXPECT_EQ(inner->getPortMap().getOutportBlock(0)->getName(), L"u");
  // Seen from inside, an outport block receives the signal that leaves the subsystem, hence its
  // one data input.
  EXPECT_EQ(inner->getPortMap().getOutportBlock(0)->getGrNumDataInputPorts(), 1u);
  EXPECT_EQ(inner->getPortMap().getOutportBlock(1), nullptr);

  // A port added later has no inner block.
  b.addPort(sub, DK_INPUT_PORT);
  EXPECT_EQ(sub->getGrNumDataInputPorts(), 3u);
  EXPECT_EQ(inner->getPortMap().getInportBlock(2), nullptr);
}

TEST_F(BuilderTest, FullPathJoinsDiagramAndSubsystemNames) {
  DKBlock* outer = b.addSubsystem(b.top(), L"Plant/A", {}, {});
  DKBlock* inner = b.addSubsystem(outer->getSubsystemGraph(), L"Valve", {}, {});
  DKBlock* leaf = b.addBlock(inner->getSubsystemGraph(), L"Gain");
  EXPECT_EQ(leaf->getFullPath(false), L"top/Plant/A/Valve/Gain");
  // With true, a slash within a name is doubled, so "Plant/A" becomes "Plant//A" and can be told
  // from a step down the hierarchy. With false the two look alike.
  EXPECT_EQ(leaf->getFullPath(true), L"top/Plant//A/Valve/Gain");
  EXPECT_EQ(outer->getFullPath(false), L"top/Plant/A");
}

TEST_F(BuilderTest, SidsAreGivenOrGenerated) {
  DKBlock* given = b.addBlock(b.top(), L"A", DK_PLAIN_BLOCK, 0, 0, L"top:77");
  DKBlock* generated = b.addBlock(b.top(), L"B");
  DKBlock* next = b.addBlock(b.top(), L"C");
  EXPECT_EQ(given->getSID(), L"top:77");
  EXPECT_NE(generated->getSID(), next->getSID());
  // rfind with start position 0 can match only at the beginning, so this tests for the prefix
  // "top:", the diagram's name and a colon.
  EXPECT_EQ(generated->getSID().rfind(L"top:", 0), 0u);
}

TEST_F(BuilderTest, BlocksOfListsEachBlockOnceInOrder) {
  DKBlock* a = b.addBlock(b.top(), L"A");
  DKBlock* sub = b.addSubsystem(b.top(), L"S", {L"In1"}, {});
  DKBlock* c = b.addBlock(b.top(), L"C");
  DKBlock* in1 = sub->getSubsystemGraph()->getPortMap().getInportBlock(0);

  EXPECT_EQ(dkgg::blocksOf(b.top(), dkgg::kThisLevel), (std::vector<DKBlock*>{a, sub, c}));
  // The walk goes depth first: a subsystem comes before its contents, and those come before its
  // next sibling.
  EXPECT_EQ(dkgg::blocksOf(b.top(), dkgg::kAllLevels), (std::vector<DKBlock*>{a, sub, in1, c}));
  EXPECT_THROW(dkgg::blocksOf(b.top(), 9), std::invalid_argument);
  EXPECT_THROW(dkgg::blocksOf(nullptr, 1), std::invalid_argument);
}

TEST_F(BuilderTest, LinesJoinOutputToInputWithinOneGraph) {
  DKBlock* a = b.addBlock(b.top(), L"A", DK_PLAIN_BLOCK, 1, 1);
  DKBlock* c = b.addBlock(b.top(), L"C", DK_PLAIN_BLOCK, 1, 1);
  DKBlock* sub = b.addSubsystem(b.top(), L"S", {L"In1"}, {});
  DKBlock* in1 = sub->getSubsystemGraph()->getPortMap().getInportBlock(0);

  b.connect(a->getOutputPort(0), c->getInputPort(0));
  ASSERT_EQ(b.top()->getLines().size(), 1u);
  // A line is a pair with the source port first and the destination port second.
  EXPECT_EQ(b.top()->getLines()[0], dkLine(a->getOutputPort(0), c->getInputPort(0)));

  EXPECT_THROW(b.connect(a->getInputPort(0), c->getInputPort(0)), std::invalid_argument);
  EXPECT_THROW(b.connect(a->getOutputPort(0), c->getOutputPort(0)), std::invalid_argument);
  // in1 lies in the graph inside S and c in the top graph, so this line would cross a graph
  // boundary.
  EXPECT_THROW(b.connect(in1->getOutputPort(0), c->getInputPort(0)), std::invalid_argument);
  EXPECT_THROW(b.connect(nullptr, c->getInputPort(0)), std::invalid_argument);
  // None of the refused calls above left a line behind.
  EXPECT_EQ(b.top()->getLines().size(), 1u);
}

TEST_F(BuilderTest, RefusesNamesTakenAndObjectsOfOtherDiagrams) {
  b.addBlock(b.top(), L"A");
  EXPECT_THROW(b.addBlock(b.top(), L"A"), std::invalid_argument);
  EXPECT_THROW(b.addBlock(b.top(), L""), std::invalid_argument);
  // Inports and outports become blocks of the same inner graph and share its names, so "x" may not
  // appear in both lists. The count below shows that S itself was not left behind either.
  EXPECT_THROW(b.addSubsystem(b.top(), L"S", {L"x"}, {L"x"}), std::invalid_argument);
  EXPECT_EQ(b.top()->getBlocks().size(), 1u);

  DKDiagramBuilder other(L"other");
  // foreign belongs to the other builder's diagram. The refusal must come before a port is made,
  // so its input count stays at 1.
  DKBlock* foreign = other.addBlock(other.top(), L"F", DK_PLAIN_BLOCK, 1, 0);
  EXPECT_THROW(b.addBlock(other.top(), L"X"), std::invalid_argument);
  EXPECT_THROW(b.addPort(foreign, DK_INPUT_PORT), std::invalid_argument);
  EXPECT_EQ(foreign->getGrNumDataInputPorts(), 1u);
}

TEST_F(BuilderTest, LinksGoFromLinkingBlocksToObjectsOfTheirGraph) {
  DKBlock* from = b.addBlock(b.top(), L"From", DK_LINKING_BLOCK, 0, 1);
  DKBlock* go = b.addBlock(b.top(), L"Goto", DK_PLAIN_BLOCK, 1, 0);
  DKBlock* plain = b.addBlock(b.top(), L"P");
  DKBlock* sub = b.addSubsystem(b.top(), L"S", {L"In1"}, {});

  b.link(from, go);
  // A link may end on a block or on one of its ports, and the targets are kept in the order of the
  // calls.
  b.link(from, go->getInputPort(0));
  EXPECT_EQ(from->getLinkedObjects(), (std::vector<DKObject*>{go, go->getInputPort(0)}));
  EXPECT_THROW(b.link(plain, go), std::invalid_argument);
  EXPECT_THROW(b.link(from, b.top()), std::invalid_argument);
  // The target must be in the linking block's own graph; this one is inside S.
  EXPECT_THROW(b.link(from, sub->getSubsystemGraph()->getPortMap().getInportBlock(0)),
               std::invalid_argument);
}

TEST_F(BuilderTest, CompiledAttributesAndFlagBits) {
  DKBlock* block = b.addBlock(b.top(), L"G", DK_PLAIN_BLOCK, 1, 2);
  dkCompiledPortAttributes a;
  a.dataTypeId = 3;
  a.unitId = 5;
  a.symbolicDimsId = -1;
  a.dims = {2, 3};
  a.complexity = DK_COMPLEXITY_COMPLEX;
  a.dimensionsMode = DIMENSIONS_MODE_VARIABLE;
  a.samplingMode = DK_SAMPLING_MODE_FRAME_BASED;
  // Assigned before the two setters because they write into the same word, and a plain assignment
  // after them would wipe their bits.
  a.flags = 0x1;
  a.setBusType(2);
  a.setMessageMode(3);
  b.setCompiled(block->getOutputPort(1), a);

  const dkPort* port = block->getOutputPort(1);
  EXPECT_EQ(port->getCompiledDataTypeId(), 3);
  EXPECT_EQ(port->getCompiledUnitId(), 5);
  EXPECT_EQ(port->getCompiledSymbolicDimsId(), -1);
  EXPECT_EQ(port->getCompiledDims(), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(port->getCompComplexity(), DK_COMPLEXITY_COMPLEX);
  // The bus type sits at bit 15 and the message mode at bit 25: 0x1 | 0x10000 | 0x6000000 gives
  // 0x6010001.
  EXPECT_EQ(port->getFlags(), 0x1u | (2u << 15) | (3u << 25));
  EXPECT_EQ(port->getBusType(), 2);
  EXPECT_EQ(port->getMessageMode(), 3);

  // Going from 2 to 1 shows that the setter clears the old bits first, as merely or-ing them in
  // would leave 3. The message mode must stay untouched.
  a.setBusType(1);
  EXPECT_EQ((a.flags >> 15) & 3u, 1u);
  EXPECT_EQ((a.flags >> 25) & 3u, 3u);

  const dkCompiledBlock& compiled = block->getCompiledBlock();
  EXPECT_EQ(compiled.getOutputPortDimensionsMode(1), DIMENSIONS_MODE_VARIABLE);
  EXPECT_EQ(compiled.getOutputPortSamplingMode(1), DK_SAMPLING_MODE_FRAME_BASED);
  // Output 0 was never given attributes and shows the defaults, fixed dimensions here. Indexes
  // without a port, such as input 4 and output 9, answer with the inherit values instead of
  // throwing.
  EXPECT_EQ(compiled.getOutputPortDimensionsMode(0), DIMENSIONS_MODE_FIXED);
  EXPECT_EQ(compiled.getInputPortSamplingMode(0), DK_SAMPLING_MODE_SAMPLE_BASED);
  EXPECT_EQ(compiled.getInputPortDimensionsMode(4), DIMENSIONS_MODE_INHERIT);
  EXPECT_EQ(compiled.getOutputPortSamplingMode(9), DK_SAMPLING_MODE_INHERIT);
}

TEST_F(BuilderTest, FinishHandsOverOnce) {
  b.setFlags(DKRootBD::HAS_COMPONENT_INTERFACES);
  std::unique_ptr<DKRootBD> bd = b.finish();
  EXPECT_TRUE(bd->hasComponentInterfaces());
  // After the hand-over diagram() gives null, whereas top() and a second finish() throw.
  EXPECT_EQ(b.diagram(), nullptr);
  EXPECT_THROW(b.finish(), std::logic_error);
  EXPECT_THROW(b.top(), std::logic_error);
}

TEST(HandleTest, DiagramsBuiltOnSeveralThreadsGetDistinctHandles) {
  constexpr int kThreads = 4;
  constexpr int kBlocks = 200;
  // Both vectors get their full size before the threads start. Each thread then touches only the
  // elements at its own t, so no lock is needed.
  std::vector<std::vector<double>> handles(kThreads);
  std::vector<std::unique_ptr<DKRootBD>> diagrams(kThreads);
  std::vector<std::thread> builders;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    builders.emplace_back([t, &handles, &diagrams] {
      DKDiagramBuilder b(L"d" + std::to_wstring(t));
      for (int i = 0; i < kBlocks; ++i) {
        handles[t].push_back(b.addBlock(b.top(), L"B" + std::to_wstring(i))->getHandle());
      }
      // Keeps the diagram alive beyond the thread, since the handles are resolved only after the
      // joins.
      diagrams[t] = b.finish();
    });
  }
  for (auto& builder : builders) builder.join();
  std::set<double> all;
  for (int t = 0; t < kThreads; ++t) {
    for (double h : handles[t]) {
      all.insert(h);
      ASSERT_NE(DKBlock::Handle2Block(h), nullptr);
      EXPECT_EQ(DKBlock::Handle2Block(h)->getGraph(), diagrams[t]->getTopGraph());
    }
  }
  // The set drops duplicates, so 4 * 200 = 800 entries mean that no handle was given out twice,
  // within a diagram or across them.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kBlocks));
}

// The tool cannot see the manager's class; these stand in for it.
int destroyed = 0;
void countingDeleter(DKRootBD::AppMgr*) { ++destroyed; }
// Yields distinct made-up addresses, 0x1000 for 1 and 0x2000 for 2. They may be compared and
// passed to countingDeleter, which ignores its argument, but must not be dereferenced.
DKRootBD::AppMgr* fakeMgr(int n) { return reinterpret_cast<DKRootBD::AppMgr*>(0x1000 * n); }

// The deleter count and the factory outlive a single test. Without the TearDown, a later finish()
// would call a lambda that refers to the dead locals of an earlier test.
class AppMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { destroyed = 0; }
  void TearDown() override { DKRootBD::setAppMgrFactory(nullptr); }
};

TEST_F(AppMgrTest, FinishInstallsAManagerThroughTheRegisteredFactory) {
  int calls = 0;
  DKRootBD::setAppMgrFactory([&](DKRootBD& bd, const kf::zero::Model* model) {
    ++calls;
    EXPECT_EQ(model, nullptr);
    bd.setAppMgr(fakeMgr(1), countingDeleter);
  });
  DKDiagramBuilder b(L"top");
  std::unique_ptr<DKRootBD> bd = b.finish();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bd->getAppMgr(), fakeMgr(1));
  // The diagram owns its manager, so destroying it runs the deleter once.
  bd.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(AppMgrTest, WithoutFactoryADiagramHasNoManager) {
  EXPECT_FALSE(DKRootBD::hasAppMgrFactory());
  DKDiagramBuilder b(L"top");
  EXPECT_EQ(b.finish()->getAppMgr(), nullptr);
}

TEST_F(AppMgrTest, ReplacingOrDestroyingTheManagerRunsItsDeleter) {
  DKRootBD bd(L"top");
  bd.setAppMgr(fakeMgr(1), countingDeleter);
  bd.setAppMgr(fakeMgr(2), countingDeleter);
  // Installing the second manager has already destroyed the first.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(bd.getAppMgr(), fakeMgr(2));
  bd.destroyAppMgr();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(bd.getAppMgr(), nullptr);
  // With no manager left this does nothing, and the count stays at 2.
  bd.destroyAppMgr();
  EXPECT_EQ(destroyed, 2);
  // A manager without a deleter is refused when it is set.
  EXPECT_THROW(bd.setAppMgr(fakeMgr(3), nullptr), std::invalid_argument);
}

}  // namespace
