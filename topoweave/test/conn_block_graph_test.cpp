/*
 * Tests the graph of blocks and ports of one diagram level, and the trace that walks it from a
 * component and reports the paths found. Structure tests build a BlockConnectivityGraph from a
 * JSON diagram, call init() and compare vertex counts and edge names. Trace tests also fill an
 * ArchitectureConnectivityGraph with component vertices, pass it to trace() as the sink, and read
 * the reports from its edges. The last tests capture the debug output that init() and trace()
 * print under a testing hook.
 */
#include "dk/sysarch/block_connectivity_graph.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/graph_utils.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_testing_hook.h"
#include "services/io/uout.h"

namespace dk::sysarch {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

std::string utf8(const std::wstring& text) { return services::io::toUtf8(text); }

// Every edge as "<source display name> -> <target display name>".
std::vector<std::string> edgeNames(const BlockConnectivityGraph& g) {
  std::vector<std::string> names;
  const auto& graph = g.getGraph();
  for (auto e : boost::make_iterator_range(boost::edges(graph))) {
    names.push_back(utf8(g.getVertexDisplayName(boost::source(e, graph)) + L" -> " +
                         g.getVertexDisplayName(boost::target(e, graph))));
  }
  return names;
}

// Collects the reports a trace left in the sink. Edges whose info is not a SignalEdgeInfo are
// skipped, and the result is sorted so that tests can list the expected texts in a fixed order.
std::vector<std::string> reports(const ArchitectureConnectivityGraph& graph) {
  std::vector<std::string> all;
  for (const auto& [source, destination] : graph.getBlockPairs()) {
    for (auto edge : graph.getEdges(source, destination)) {
      const auto* info = dynamic_cast<const SignalEdgeInfo*>(graph.getEdgeInfo(edge));
      if (info != nullptr) all.push_back(utf8(info->describe()));
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

// One diagram with the vertex count and edges expected for its top level. The name becomes part of
// the test name.
struct StructureCase {
  const char* name;
  const char* diagram;
  std::size_t vertices;
  std::vector<std::string> edges;
};

// Each block and each of its ports is a vertex: S, S:out, D and D:in make 4. Edges run from input
// port to block and from block to output port, lines join ports, and links start at the linking
// block. A repeated line adds no second edge, and a line inside A does not belong to the top
// level. A sole port is shown as "in", several as "in(0)" and "in(1)". Append new rows, since
// index 1 is used by another test.
const StructureCase kStructureCases[] = {
    {"LoneBlock", R"({"name":"m","blocks":[{"name":"A"}]})", 1, {}},
    {"TwoBlocksAndALine",
     R"({"name":"m","blocks":[{"name":"S","outputs":1},{"name":"D","inputs":1}],
        "lines":[{"src":["S",0],"dst":["D",0]}]})",
     4,
     {"S(block) -> S:out(port)", "S:out(port) -> D:in(port)", "D:in(port) -> D(block)"}},
    {"DuplicateLine",
     R"({"name":"m","blocks":[{"name":"S","outputs":1},{"name":"D","inputs":1}],
        "lines":[{"src":["S",0],"dst":["D",0]},{"src":["S",0],"dst":["D",0]}]})",
     4,
     {"S(block) -> S:out(port)", "S:out(port) -> D:in(port)", "D:in(port) -> D(block)"}},
    {"LineInAnotherLevel",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"inports":["u"],"outports":["y"],
           "lines":[{"src":["u",0],"dst":["y",0]}]}]})",
     3,
     {"A:u(port) -> A(block)", "A(block) -> A:y(port)"}},
    {"NumberedPorts",
     R"({"name":"m","blocks":[{"name":"Demux","inputs":2,"outputs":2}]})",
     5,
     {"Demux:in(0)(port) -> Demux(block)", "Demux:in(1)(port) -> Demux(block)",
      "Demux(block) -> Demux:out(0)(port)", "Demux(block) -> Demux:out(1)(port)"}},
    {"LinkingBlock",
     R"({"name":"m","blocks":[{"name":"L","type":56},{"name":"T","inputs":1},{"name":"U"}],
        "links":[{"block":"L","to":[["T","in",0],"U"]}]})",
     4,
     {"L(block) -> T:in(port)", "L(block) -> U(block)", "T:in(port) -> T(block)"}},
};

class StructureTest : public ::testing::TestWithParam<StructureCase> {};

TEST_P(StructureTest, HasTheEdgesOfTheLevel) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(GetParam().diagram);
  BlockConnectivityGraph graph(diagram->getTopGraph());
  // The constructor only takes the level; vertices and edges are checked after init().
  graph.init();
  EXPECT_EQ(graph.getVertexCount(), GetParam().vertices);
  EXPECT_THAT(edgeNames(graph), UnorderedElementsAreArray(GetParam().edges));
}

// The names must be unique and made of letters, digits or underscores, because gtest uses them as
// test name suffixes.
INSTANTIATE_TEST_SUITE_P(Diagrams, StructureTest, ::testing::ValuesIn(kStructureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The linking block points at an enable port, a connection port and a normal input. Only the last
// has a vertex, so of the three links one edge remains, besides the input port's edge to its own
// block.
TEST(BlockGraphTest, LinksToPortsWithoutVerticesAreLeftOut) {
  DKDiagramBuilder builder(L"m");
  DKBlock* linking = builder.addBlock(builder.top(), L"L", DK_LINKING_BLOCK);
  DKBlock* target = builder.addBlock(builder.top(), L"T", DK_PLAIN_BLOCK, 1, 0);
  dkPort* enable = builder.addPort(target, DK_ENABLE_PORT);
  dkPort* connection = builder.addPort(target, DK_LEFT_CONNECTION_PORT);
  builder.link(linking, enable);
  builder.link(linking, connection);
  builder.link(linking, target->getInputPort(0));
  std::unique_ptr<DKRootBD> diagram = builder.finish();

  BlockConnectivityGraph graph(diagram->getTopGraph());
  graph.init();
  EXPECT_THAT(edgeNames(graph),
              UnorderedElementsAreArray({"L(block) -> T:in(port)", "T:in(port) -> T(block)"}));
}

// The return value says whether both ends have vertices, not whether the graph changed. Removing a
// missing edge and adding an existing one both give true.
TEST(BlockGraphTest, EditsOnlyBetweenObjectsWithVertices) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kStructureCases[1].diagram);
  BlockConnectivityGraph graph(diagram->getTopGraph());
  graph.init();
  DKBlock* source = diagram->getTopGraph()->findBlock(L"S");
  DKBlock* destination = diagram->getTopGraph()->findBlock(L"D");

  // The level's own graph object is no vertex, so both edits are refused and the three edges of
  // the diagram stay.
  EXPECT_FALSE(graph.addEdge(source, diagram->getTopGraph()));
  EXPECT_FALSE(graph.removeEdge(diagram->getTopGraph(), source));
  EXPECT_EQ(graph.getEdgeCount(), 3u);

  EXPECT_TRUE(graph.removeEdge(destination->getInputPort(0), destination));
  EXPECT_FALSE(graph.hasEdge(destination->getInputPort(0), destination));
  EXPECT_TRUE(graph.removeEdge(destination->getInputPort(0), destination));
  EXPECT_TRUE(graph.addEdge(destination->getInputPort(0), destination));
  EXPECT_TRUE(graph.addEdge(destination->getInputPort(0), destination));
  // Two additions after two removals give three edges again, so the second addition made no
  // parallel edge.
  EXPECT_EQ(graph.getEdgeCount(), 3u);
}

TEST(BlockGraphTest, UnknownHandleIsAnError) {
  EXPECT_THROW(BlockConnectivityGraph(0.5), std::invalid_argument);
  // The cast selects the constructor taking a graph pointer; the line above covers a numeric
  // handle that stands for no graph.
  EXPECT_THROW(BlockConnectivityGraph(static_cast<dkGraph*>(nullptr)), std::invalid_argument);
}

// Holds a diagram, the graph to walk and the sink for reports. A test calls load() first, since
// the pointers are null until then.
class TraceTest : public ::testing::Test {
 protected:
  // Both graphs are built over the same top graph, so block pointers mean the same in each. The
  // component vertices must be in the sink before a trace adds edges between them.
  void load(const char* description) {
    diagram_ = loadDiagramFromJson(description);
    graph_ = std::make_unique<BlockConnectivityGraph>(diagram_->getTopGraph());
    graph_->init();
    sink_ = std::make_unique<ArchitectureConnectivityGraph>(diagram_->getTopGraph());
    sink_->populateComponentVertices();
  }
  DKBlock* block(const wchar_t* name) { return diagram_->getTopGraph()->findBlock(name); }

  // Declared first and so destroyed last, after the two graphs built over its top graph.
  std::unique_ptr<DKRootBD> diagram_;
  std::unique_ptr<BlockConnectivityGraph> graph_;
  std::unique_ptr<ArchitectureConnectivityGraph> sink_;
};

// Gain has no type 131, so it is not a component: its ports appear in the path, but no report ends
// there.
const char kThroughGain[] = R"({"name":"m","blocks":[
    {"name":"A","type":131,"outports":["y"]},
    {"name":"Gain","inputs":1,"outputs":1},
    {"name":"B","type":131,"inports":["u"]}],
  "lines":[{"src":["A",0],"dst":["Gain",0]},{"src":["Gain",0],"dst":["B",0]}]})";

TEST_F(TraceTest, ReportsThePathToTheNextComponent) {
  load(kThroughGain);
  graph_->trace(block(L"A"), *sink_);
  EXPECT_THAT(reports(*sink_), ElementsAre("Src: A:y Dst: B:u Ports: A:y, Gain:in, Gain:out, B:u"));
}

// The walk does not stop at the first component. Each component port it reaches gives a report
// with the path so far, so A:y to C:u lists four ports and passes through B.
TEST_F(TraceTest, WalksOnThroughOtherComponents) {
  load(R"({"name":"m","blocks":[
      {"name":"A","type":131,"outports":["y"]},
      {"name":"B","type":131,"inports":["u"],"outports":["y"]},
      {"name":"C","type":131,"inports":["u"]}],
    "lines":[{"src":["A",0],"dst":["B",0]},{"src":["B",0],"dst":["C",0]}]})");
  graph_->trace(block(L"A"), *sink_);
  EXPECT_THAT(reports(*sink_), ElementsAre("Src: A:y Dst: B:u Ports: A:y, B:u",
                                           "Src: A:y Dst: B:y Ports: A:y, B:u, B:y",
                                           "Src: A:y Dst: C:u Ports: A:y, B:u, B:y, C:u"));
}

// The walk comes back into A's input port before the reports are made; the
// source is still the port through which the path left A.
TEST_F(TraceTest, SourceIsThePortThePathLeftBy) {
  load(R"({"name":"m","blocks":[
      {"name":"A","type":131,"inports":["u"],"outports":["y"]},
      {"name":"B","type":131,"inports":["u"],"outports":["y"]}],
    "lines":[{"src":["A",0],"dst":["B",0]},{"src":["B",0],"dst":["A",0]}]})");
  graph_->trace(block(L"A"), *sink_);
  // The path goes A:y, B:u, B:y and back to A:u. There is no report ending at A, so the traced
  // block is not its own destination.
  EXPECT_THAT(reports(*sink_), ElementsAre("Src: A:y Dst: B:u Ports: A:y, B:u",
                                           "Src: A:y Dst: B:y Ports: A:y, B:u, B:y"));
}

// The same diagram gives one report when traced from block A; started at A's output port, the
// trace adds no edge to the sink.
TEST_F(TraceTest, FromAPortReportsNothing) {
  load(kThroughGain);
  graph_->trace(block(L"A")->getOutputPort(0), *sink_);
  EXPECT_THAT(reports(*sink_), IsEmpty());
  EXPECT_EQ(sink_->getEdgeCount(), 0u);
}

// A type-56 block reaches B through its link alone: no path holds a port of
// the traced block, so there is no source to report.
TEST_F(TraceTest, FromALinkingBlockWithoutPortsReportsNothing) {
  load(R"({"name":"m","blocks":[
      {"name":"L","type":56},{"name":"B","type":131,"inports":["u"]}],
    "links":[{"block":"L","to":[["B","in",0]]}]})");
  graph_->trace(block(L"L"), *sink_);
  EXPECT_EQ(sink_->getEdgeCount(), 0u);
}

// B has an input only, and that edge points into the block, so the walk has nowhere to go from B.
TEST_F(TraceTest, FromABlockWithoutOutputsReportsNothing) {
  load(kThroughGain);
  graph_->trace(block(L"B"), *sink_);
  EXPECT_EQ(sink_->getEdgeCount(), 0u);
}

// Tracing an object that is no vertex throws, unlike the edits above, which return false. The
// message is compared too, so a lookup that throws the same type with other text fails here.
TEST_F(TraceTest, ObjectWithoutVertexIsOutOfRange) {
  load(kThroughGain);
  try {
    graph_->trace(diagram_->getTopGraph(), *sink_);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
  }
}

// Lines of the environment's stream, after init() and a trace from A.
std::vector<std::string> debugLines(const char* description, int hookValue,
                                    std::uint64_t* accesses) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(description);
  // Capture and hook are in place before the graph exists, so the output of init() is caught as
  // well.
  services::io::UoutCapture capture;
  DkTestingHookOverride on(*DKFEAT_SystemsEngineeringGraphDebug, hookValue);
  // Reset after the override and before init(), so the count covers only the checks made by the
  // code under test.
  DKFEAT_SystemsEngineeringGraphDebug->resetAccessCount();
  BlockConnectivityGraph graph(diagram->getTopGraph());
  graph.init();
  ArchitectureConnectivityGraph sink(diagram->getTopGraph());
  sink.populateComponentVertices();
  graph.trace(diagram->getTopGraph()->findBlock(L"A"), sink);
  *accesses = DKFEAT_SystemsEngineeringGraphDebug->getAccessCount();
  std::vector<std::string> lines;
  std::istringstream text(capture.str());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The smallest diagram with a path between components. A trace from A visits A, A:y, B:u and B, in
// that order.
const char kTwoBlocks[] = R"({"name":"m","blocks":[
    {"name":"A","type":131,"outports":["y"]},{"name":"B","type":131,"inports":["u"]}],
  "lines":[{"src":["A",0],"dst":["B",0]}]})";

TEST(DebugLineTest, HookOffPrintsNothingButCountsEveryCheck) {
  // Zero and a negative value both count as off.
  for (int off : {0, -1}) {
    SCOPED_TRACE(off);
    std::uint64_t accesses = 0;
    EXPECT_THAT(debugLines(kTwoBlocks, off, &accesses), IsEmpty());
    // Two lines of init, and a discovery and a finish for A, A:y, B:u, B.
    EXPECT_EQ(accesses, 2u + 2u * 4u);
  }
}

// Ten lines are two from init() and eight from the walk, matching the ten checks counted with the
// hook off.
TEST(DebugLineTest, HookOnPrintsSignatureAndText) {
  std::uint64_t accesses = 0;
  std::vector<std::string> lines = debugLines(kTwoBlocks, 1, &accesses);
  ASSERT_EQ(lines.size(), 10u);
  for (const std::string& line : lines) EXPECT_THAT(line, StartsWith("-- "));
  // For init() the whole signature is compared. The visitor lines below are checked only for the
  // function name and the ending, which leaves the rest of their signature open.
  EXPECT_EQ(lines[0],
            "-- void dk::sysarch::BlockConnectivityGraph::init(): "
            "Constructing Block connectivity");
  EXPECT_EQ(lines[1],
            "-- void dk::sysarch::BlockConnectivityGraph::init(): "
            "Block connectivity constructed!");
  EXPECT_THAT(lines[2], EndsWith(": Discovering vertex: A(block)"));
  EXPECT_THAT(lines[2], ::testing::HasSubstr("discover_vertex"));
  EXPECT_THAT(lines[3], EndsWith(": Discovering vertex: A:y(port)"));
  EXPECT_THAT(lines[5], EndsWith(": Discovering vertex: B(block)"));
  EXPECT_THAT(lines[6], EndsWith(": Finishing vertex: B(block)"));
  EXPECT_THAT(lines[6], ::testing::HasSubstr("finish_vertex"));
  EXPECT_THAT(lines[9], EndsWith(": Finishing vertex: A(block)"));
}

}  // namespace
}  // namespace dk::sysarch
