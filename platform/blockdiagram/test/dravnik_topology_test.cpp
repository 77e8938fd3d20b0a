/*
 * Checks the topology computed from a drawn diagram, and the context lookups that lead from ports
 * and linking blocks to other blocks. The first fixture draws a two-level diagram in SetUp, and
 * its tests compare the connection list, the parent and child links and the depth-first order with
 * the pointers kept there. The context tests draw small diagrams of their own. Expected vectors
 * are compared element by element, so the order of the drawing calls matters to the results.
 */
#include <gtest/gtest.h>

#include "dravnik/dk_context.h"
#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_topo.h"

namespace {

// top: A -> S -> B, with S holding In1 -> K -> Out1 and a nested subsystem N.
class TopologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = b.addBlock(b.top(), L"A", DK_PLAIN_BLOCK, 0, 1);
    s = b.addSubsystem(b.top(), L"S", {L"In1"}, {L"Out1"});
    c = b.addBlock(b.top(), L"B", DK_PLAIN_BLOCK, 1, 0);
    dkGraph* inner = s->getSubsystemGraph();
    k = b.addBlock(inner, L"K", DK_PLAIN_BLOCK, 1, 1);
    n = b.addSubsystem(inner, L"N", {}, {});
    // Adding S with the port name In1 also made an Inport block inside it; the port map of the
    // inner graph finds it by index.
    in1 = inner->getPortMap().getInportBlock(0);
    out1 = inner->getPortMap().getOutportBlock(0);
    b.connect(a->getOutputPort(0), s->getInputPort(0));
    b.connect(s->getOutputPort(0), c->getInputPort(0));
    b.connect(in1->getOutputPort(0), k->getInputPort(0));
    b.connect(k->getOutputPort(0), out1->getInputPort(0));
    // Drawn twice: the topology reports what is drawn.
    b.connect(a->getOutputPort(0), s->getInputPort(0));
  }

  DKDiagramBuilder b{L"top"};
  DKBlock *a, *s, *c, *k, *n, *in1, *out1;
};

TEST_F(TopologyTest, ConnectivityListsEveryLineOfEveryLevel) {
  std::unique_ptr<DKTopo> topo = dktopo::buildTopologyFrom(b.diagram());
  using C = DKTopo::Connection;
  EXPECT_EQ(topo->getBlockDiagram(), b.diagram());
  // Lines are grouped by level: the three of the top graph first, in drawing order, then the two
  // inside S. The inner pair was drawn before the repeated A to S line yet follows it, and the
  // repeat keeps an entry of its own.
  EXPECT_EQ(topo->getConnectivity(),
            (std::vector<C>{{a->getOutputPort(0), s->getInputPort(0)},
                            {s->getOutputPort(0), c->getInputPort(0)},
                            {a->getOutputPort(0), s->getInputPort(0)},
                            {in1->getOutputPort(0), k->getInputPort(0)},
                            {k->getOutputPort(0), out1->getInputPort(0)}}));
}

TEST_F(TopologyTest, HierarchyGivesParentsBothWays) {
  std::unique_ptr<DKTopo> topo = DkGrClasses::GetDKContext().getTopology(b.diagram());
  const dktopo::ArrangeableHierarchy& h = topo->getHierarchy();
  EXPECT_EQ(h.root(), b.top());
  EXPECT_EQ(h.parent(b.top()), nullptr);
  // Graphs and blocks alternate on the way up: K has the graph of S as parent, and that graph has
  // S.
  EXPECT_EQ(h.parent(s->getSubsystemGraph()), s);
  EXPECT_EQ(h.parent(n->getSubsystemGraph()), n);
  EXPECT_EQ(h.parent(k), s->getSubsystemGraph());
  EXPECT_EQ(h.parent(a), b.top());
  EXPECT_EQ(h.children(s), (std::vector<const DKObject*>{s->getSubsystemGraph()}));
  EXPECT_TRUE(h.children(a).empty());

  DKDiagramBuilder other(L"other");
  DKBlock* foreign = other.addSubsystem(other.top(), L"F", {}, {});
  // An object of another diagram gives null, the same answer as the root, so a null parent alone
  // does not prove that an object is the root.
  EXPECT_EQ(h.parent(foreign), nullptr);
  EXPECT_EQ(h.parent(foreign->getSubsystemGraph()), nullptr);
}

TEST_F(TopologyTest, DepthFirstWalkKeepsTheRequestedKind) {
  std::unique_ptr<DKTopo> topo = dktopo::buildTopologyFrom(b.diagram());
  const dktopo::ArrangeableHierarchy& h = topo->getHierarchy();
  EXPECT_EQ(
      h.depthFirst(DK_GRAPH_OBJECT),
      (std::vector<const DKObject*>{b.top(), s->getSubsystemGraph(), n->getSubsystemGraph()}));
  // A block comes before its contents, and these before its next sibling, hence K and N between S
  // and B. In1 and Out1 precede K because they were made together with S.
  EXPECT_EQ(h.depthFirst(DK_BLOCK_OBJECT),
            (std::vector<const DKObject*>{a, s, in1, out1, k, n, c}));
  // 3 graphs and 7 blocks; ports and lines do not count as nodes.
  EXPECT_EQ(h.depthFirst().size(), 10u);
}

TEST(TopologyBuildTest, RefusesANullDiagram) {
  EXPECT_THROW(dktopo::buildTopologyFrom(nullptr), std::invalid_argument);
}

class ContextTest : public ::testing::Test {
 protected:
  DKDiagramBuilder b{L"top"};
  DkGrClasses::DKContext& context = DkGrClasses::GetDKContext();
};

TEST_F(ContextTest, AnswersTheInnerBlockOfASubsystemPort) {
  DKBlock* s = b.addSubsystem(b.top(), L"S", {L"x", L"y"}, {L"z"});
  DKBlock* plain = b.addBlock(b.top(), L"P", DK_PLAIN_BLOCK, 1, 1);
  dkPort* enable = b.addPort(s, DK_ENABLE_PORT);
  dkPort* extra = b.addPort(s, DK_OUTPUT_PORT);

  EXPECT_EQ(context.getInportBlock(s, 1)->getName(), L"y");
  EXPECT_EQ(context.getOutportBlock(s, 0)->getName(), L"z");
  EXPECT_EQ(context.getPortBlock(s->getInputPort(0))->getName(), L"x");
  EXPECT_EQ(context.getPortBlock(s->getOutputPort(0))->getName(), L"z");
  // Any kind other than output is looked up among the Inport blocks.
  EXPECT_EQ(context.getPortBlock(enable)->getName(), L"x");
  // The added output is the second one of S, index 1, while z at index 0 is the only Outport
  // block.
  EXPECT_EQ(context.getPortBlock(extra), nullptr);
  // x and y take indexes 0 and 1, so 2 is past the end, which gives null and not an exception.
  EXPECT_EQ(context.getInportBlock(s, 2), nullptr);
  EXPECT_EQ(context.getInportBlock(plain, 0), nullptr);
  EXPECT_EQ(context.getPortBlock(plain->getInputPort(0)), nullptr);
  EXPECT_EQ(context.getInportBlock(nullptr, 0), nullptr);
}

TEST_F(ContextTest, FillsTheListsOfLinkingBlocksOfTheGraph) {
  DKBlock* from = b.addBlock(b.top(), L"From", DK_LINKING_BLOCK, 0, 1);
  DKBlock* go = b.addBlock(b.top(), L"Goto", DK_PLAIN_BLOCK, 1, 0);
  DKBlock* lonely = b.addBlock(b.top(), L"Lonely", DK_LINKING_BLOCK);
  DKBlock* plain = b.addBlock(b.top(), L"Plain");
  DKBlock* s = b.addSubsystem(b.top(), L"S", {}, {});
  DKBlock* innerFrom = b.addBlock(s->getSubsystemGraph(), L"From2", DK_LINKING_BLOCK);
  DKBlock* innerGo = b.addBlock(s->getSubsystemGraph(), L"Goto2");
  b.link(from, go->getInputPort(0));
  b.link(from, go);
  b.link(innerFrom, innerGo);

  DkGrClasses::BlockConnectionLists lists;
  // The keys choose which blocks get filled. Lonely starts with a stale value that must be
  // cleared, Plain is no linking block and keeps its value, and From2 lies in a nested graph that
  // the call does not enter.
  lists[from];
  lists[lonely] = {plain};
  lists[plain] = {go};
  lists[innerFrom];
  context.fillBlockConnections(b.top(), lists);

  EXPECT_EQ(lists[from], (std::vector<const DKObject*>{go->getInputPort(0), go}));
  EXPECT_TRUE(lists[lonely].empty());
  EXPECT_EQ(lists[plain], (std::vector<const DKObject*>{go}));
  EXPECT_TRUE(lists[innerFrom].empty());
  EXPECT_EQ(lists.size(), 4u);
}

}  // namespace
