/*
 * Tests how the resolver finds the paths between the subsystems of one diagram level, what print()
 * writes and to which stream, and how unusable handles and closed diagrams are refused. Each
 * diagram in kCases runs through three tests: against hand-written reports, against the literal
 * cut-and-restore tracing, and for leaving the block graph unchanged. Helpers flatten a component
 * graph into strings so that two graphs can be compared without sharing edges or pointers. A
 * resolver has to be populated before its component graph holds anything, and printed text must be
 * read while the capture object that collects it is alive.
 */
#include "conn_cut_and_restore.h"
#include "dk/sysarch/architecture_connectivity_resolver.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/block_connectivity_graph.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"
#include "services/io/uout.h"

namespace dk::sysarch {
namespace {

using ::testing::AnyOfArray;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Reports of a component graph as "Src: ... Dst: ... Ports: ...", grouped by
// (source block, destination block) in the order each pair received them.
using ReportsByPair = std::map<std::string, std::vector<std::string>>;

// Walks the recorded block pairs and then the edges of each, giving entries such as "A->B" with
// its list of reports. The map removes the order of the pairs but keeps the order within a pair,
// so comparing two results also compares the order in which a pair's paths were found.
ReportsByPair reportsByPair(const ArchitectureConnectivityGraph& graph) {
  ReportsByPair reports;
  for (const auto& [source, destination] : graph.getBlockPairs()) {
    std::string key = services::io::toUtf8(source->getName() + L"->" + destination->getName());
    for (auto edge : graph.getEdges(source, destination)) {
      // An edge with any other kind of info fails the test but is then skipped, so the remaining
      // edges are still reported.
      const auto* info = dynamic_cast<const SignalEdgeInfo*>(graph.getEdgeInfo(edge));
      EXPECT_NE(info, nullptr);
      if (info != nullptr) reports[key].push_back(services::io::toUtf8(info->describe()));
    }
  }
  return reports;
}

// Drops the pairs and sorts everything into one list, so the lists written in the cases must be in
// sorted order too.
std::vector<std::string> sortedReports(const ArchitectureConnectivityGraph& graph) {
  std::vector<std::string> all;
  for (auto& [pair, reports] : reportsByPair(graph)) {
    all.insert(all.end(), reports.begin(), reports.end());
  }
  std::sort(all.begin(), all.end());
  return all;
}

using reference::populateByCuttingEdges;

// Identifies an edge by the addresses of its two ends, so results are comparable only while the
// same diagram is alive. Being a set, it counts parallel edges once.
std::set<std::pair<const DKObject*, const DKObject*>> edgesOf(const BlockConnectivityGraph& g) {
  std::set<std::pair<const DKObject*, const DKObject*>> edges;
  const auto& graph = g.getGraph();
  for (auto e : boost::make_iterator_range(boost::edges(graph))) {
    edges.emplace(graph[e].source, graph[e].target);
  }
  return edges;
}

struct ResolverCase {
  const char* name;
  const char* diagram;
  // Subsystems of the traced level only. LineInAnotherLevel holds three blocks of type 131, but
  // Inner lies inside A, so the count is 2.
  std::size_t components;
  // Any one of these sorted report lists is right: where paths meet, which
  // of them reaches the meeting block first is the graph's hash order.
  std::vector<std::vector<std::string>> acceptable;
};

// Other tests pick cases by index (0, 1 and 2), so new cases belong at the end. {{}} stands for
// one acceptable list that is empty, meaning no paths at all. In ChainOfThree a path ends at the
// first component it meets: A reaches B and B reaches C, but there is no report from A to C. In
// OutputsMeetBeforeB both outputs of A run into Sum, whose output is followed just once, so either
// y1 or y2 is reported, never both. In LoopsBackBeforeB the three branches returning to A give no
// report, and only Split:out(3) leads on to B.
const ResolverCase kCases[] = {
    {"LoneBlock", R"({"name":"m","blocks":[{"name":"A","type":131}]})", 1, {{}}},
    {"ThroughGain",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y"]},
          {"name":"Gain","inputs":1,"outputs":1},
          {"name":"B","type":131,"inports":["u"]}],
        "lines":[{"src":["A",0],"dst":["Gain",0]},{"src":["Gain",0],"dst":["B",0]}]})",
     2,
     {{"Src: A:y Dst: B:u Ports: A:y, Gain:in, Gain:out, B:u"}}},
    {"DuplicateLine",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y"]},
          {"name":"B","type":131,"inports":["u"]}],
        "lines":[{"src":["A",0],"dst":["B",0]},{"src":["A",0],"dst":["B",0]}]})",
     2,
     {{"Src: A:y Dst: B:u Ports: A:y, B:u"}}},
    {"LineInAnotherLevel",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"inports":["u"],"outports":["y"],
           "blocks":[{"name":"Inner","type":131,"inports":["p"],"outports":["q"]}],
           "lines":[{"src":["u",0],"dst":["Inner",0]},{"src":["Inner",0],"dst":["y",0]}]},
          {"name":"B","type":131,"inports":["v"]}],
        "lines":[{"src":["A",0],"dst":["B",0]}]})",
     2,
     {{"Src: A:y Dst: B:v Ports: A:y, B:v"}}},
    {"ChainOfThree",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y"]},
          {"name":"B","type":131,"inports":["u"],"outports":["y"]},
          {"name":"C","type":131,"inports":["u"]}],
        "lines":[{"src":["A",0],"dst":["B",0]},{"src":["B",0],"dst":["C",0]}]})",
     3,
     {{"Src: A:y Dst: B:u Ports: A:y, B:u", "Src: B:y Dst: C:u Ports: B:y, C:u"}}},
    {"FeedsItself",
     R"({"name":"m","blocks":[{"name":"A","type":131,"inports":["u"],"outports":["y"]}],
        "lines":[{"src":["A",0],"dst":["A",0]}]})",
     1,
     {{}}},
    {"OutputsMeetBeforeB",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y1","y2"]},
          {"name":"Sum","inputs":2,"outputs":1},
          {"name":"B","type":131,"inports":["u"]}],
        "lines":[{"src":["A",0],"dst":["Sum",0]},{"src":["A",1],"dst":["Sum",1]},
                 {"src":["Sum",0],"dst":["B",0]}]})",
     2,
     {{"Src: A:y1 Dst: B:u Ports: A:y1, Sum:in(0), Sum:out, B:u"},
      {"Src: A:y2 Dst: B:u Ports: A:y2, Sum:in(1), Sum:out, B:u"}}},
    {"LinkingBlock",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y"]},
          {"name":"L","type":56,"inputs":1},
          {"name":"B","type":131,"inports":["u"]}],
        "lines":[{"src":["A",0],"dst":["L",0]}],
        "links":[{"block":"L","to":[["B","in",0]]}]})",
     2,
     {{"Src: A:y Dst: B:u Ports: A:y, L:in, B:u"}}},
    {"FanOut",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y"]},
          {"name":"B","type":131,"inports":["u"]},
          {"name":"C","type":131,"inports":["u"]}],
        "lines":[{"src":["A",0],"dst":["B",0]},{"src":["A",0],"dst":["C",0]}]})",
     3,
     {{"Src: A:y Dst: B:u Ports: A:y, B:u", "Src: A:y Dst: C:u Ports: A:y, C:u"}}},
    {"LoopsBackBeforeB",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"inports":["u1","u2","u3"],"outports":["y"]},
          {"name":"Split","inputs":1,"outputs":4},
          {"name":"B","type":131,"inports":["v"]}],
        "lines":[{"src":["A",0],"dst":["Split",0]},
                 {"src":["Split",0],"dst":["A",0]},{"src":["Split",1],"dst":["A",1]},
                 {"src":["Split",2],"dst":["A",2]},{"src":["Split",3],"dst":["B",0]}]})",
     2,
     {{"Src: A:y Dst: B:v Ports: A:y, Split:in, Split:out(3), B:v"}}},
};

class ResolverCaseTest : public ::testing::TestWithParam<ResolverCase> {};

// A pair can have more than one report: separate lines y1 to u1 and y2 to u2 give two, as
// TwoPathsOnePair below shows. Paths that share a port on the way, or duplicate lines between the
// same ports, give one. The test passes when the sorted reports equal any one of the acceptable
// lists.
TEST_P(ResolverCaseTest, ReportsOnePathPerComponentPair) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(GetParam().diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  EXPECT_EQ(resolver.getComponentGraph().getComponentCount(), GetParam().components);
  EXPECT_THAT(sortedReports(resolver.getComponentGraph()), AnyOfArray(GetParam().acceptable));
}

// The resolver is populated first, so its reports are complete before the reference tracing starts
// to remove and re-add edges in the same block graph. Only the component graphs are separate.
// Since reportsByPair() keeps the order within a pair, both ways must also find a pair's paths in
// the same sequence.
TEST_P(ResolverCaseTest, EqualsCuttingAndRestoringEdges) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(GetParam().diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  ArchitectureConnectivityGraph reference(diagram->getTopGraph());
  populateByCuttingEdges(resolver.getBlockGraph(), reference);
  EXPECT_EQ(reportsByPair(resolver.getComponentGraph()), reportsByPair(reference));
}

TEST_P(ResolverCaseTest, LeavesTheBlockGraphAsItWas) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(GetParam().diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  // A copy of the edge pairs, not a view of the graph, so it still shows the old state after
  // populating.
  auto before = edgesOf(resolver.getBlockGraph());
  resolver.populateComponentDependency();
  EXPECT_EQ(edgesOf(resolver.getBlockGraph()), before);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Diagrams, ResolverCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Redirects std::cout and the environment's stream into one buffer, so that
// the order of lines across the two is kept.
class OutputCapture {
 public:
  OutputCapture() : previousCout_(std::cout.rdbuf(buffer_.rdbuf())) {
    previousUout_ = services::io::setUoutTarget(&buffer_);
  }
  // Both streams get their earlier targets back here, before buffer_ is destroyed, so neither is
  // left writing into a dead buffer.
  ~OutputCapture() {
    services::io::setUoutTarget(previousUout_);
    std::cout.rdbuf(previousCout_);
  }
  // Both streams are flushed first, so that text they still hold back is in the buffer when it is
  // copied.
  std::string str() {
    std::cout.flush();
    services::io::uout.flush();
    return buffer_.str();
  }

 private:
  // Must stay declared before previousCout_, whose initialiser already uses this buffer. Members
  // are initialised in order of declaration.
  std::ostringstream buffer_;
  std::streambuf* previousCout_;
  std::ostream* previousUout_ = nullptr;
};

// The block of statistics that opens each printout. It is compared character by character,
// including the padding of the title line, and the tests append the lines expected after it.
std::string summary(int components, int edges) {
  return "*******************************************\n"
         "  Stats for component connectivity graph   \n"
         "# Components: " +
         std::to_string(components) + "\n# edges: " + std::to_string(edges) +
         "\n*******************************************\n";
}

// The returned string is copied out before capture is destroyed, and the streams are back to
// normal when the caller continues.
std::string printed(ArchitectureConnectivityResolver& resolver) {
  OutputCapture capture;
  resolver.print();
  return capture.str();
}

TEST(ResolverPrintTest, LevelWithoutComponentsPrintsZeroCounts) {
  std::unique_ptr<DKRootBD> diagram =
      loadDiagramFromJson(R"({"name":"m","blocks":[{"name":"G","inputs":1,"outputs":1}]})");
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  EXPECT_EQ(printed(resolver), summary(0, 0));
}

// The diagram has two subsystems and a path, yet both counts are zero: constructing the resolver
// does not fill the component graph.
TEST(ResolverPrintTest, BeforePopulatingPrintsZeroCounts) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kCases[1].diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  EXPECT_EQ(printed(resolver), summary(0, 0));
}

// Without detail, print() names only the two ends of a pair and its number of edges. The gain
// between A and B does not appear.
TEST(ResolverPrintTest, OneEdgeNamesItsBlocks) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kCases[1].diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  EXPECT_EQ(printed(resolver), summary(2, 1) + "Src: A Dst: B\n#Edges: 1\n");
}

// Populating adds to the component graph and does not replace what is there: 2 components become 4
// and 1 edge becomes 2, while the pair is still listed once. Populate a resolver only once if its
// counts are to match the diagram.
TEST(ResolverPrintTest, PopulatingTwiceDoublesTheCounts) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kCases[1].diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  resolver.populateComponentDependency();
  EXPECT_EQ(printed(resolver), summary(4, 2) + "Src: A Dst: B\n#Edges: 2\n");
}

// The chunk of detail output of each component, keyed by its first line.
std::map<std::string, std::string> chunksByComponent(const std::string& text) {
  std::map<std::string, std::string> chunks;
  std::istringstream lines(text);
  std::string line;
  std::string current;
  while (std::getline(lines, line)) {
    // Lines before the first heading stay under the empty key, because current starts out empty.
    // That is where the test below finds the statistics.
    if (line.rfind("Component: ", 0) == 0) current = line;
    chunks[current] += line + "\n";
  }
  return chunks;
}

// A feeds B from y1 and C from y2, and B feeds C. An edge is listed only under its source, so C
// has a bare heading, and B's single edge starts again at 1. Headings and edges go to different
// streams, so this relies on printed() collecting both in one buffer. A's two edges may come in
// either order, and the numbers follow the order of printing.
TEST(ResolverPrintTest, DetailNumbersTheEdgesOfEachComponentFromOne) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(R"({"name":"m","blocks":[
      {"name":"A","type":131,"inports":["u"],"outports":["y1","y2"]},
      {"name":"B","type":131,"inports":["u"],"outports":["y"]},
      {"name":"C","type":131,"inports":["u1","u2"]}],
    "lines":[{"src":["A",0],"dst":["B",0]},{"src":["A",1],"dst":["C",1]},
             {"src":["B",0],"dst":["C",0]}]})");
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  resolver.showDetailConnectivity(true);
  std::map<std::string, std::string> chunks = chunksByComponent(printed(resolver));

  EXPECT_EQ(chunks[""], summary(3, 3));
  EXPECT_EQ(chunks["Component: B"],
            "Component: B\n1: Signal Edge\nSrc: B:y Dst: C:u1 Ports: B:y, C:u1\n");
  EXPECT_EQ(chunks["Component: C"], "Component: C\n");
  EXPECT_THAT(chunks["Component: A"],
              AnyOfArray(std::vector<std::string>{
                  "Component: A\n1: Signal Edge\nSrc: A:y1 Dst: B:u Ports: A:y1, B:u\n"
                  "2: Signal Edge\nSrc: A:y2 Dst: C:u2 Ports: A:y2, C:u2\n",
                  "Component: A\n1: Signal Edge\nSrc: A:y2 Dst: C:u2 Ports: A:y2, C:u2\n"
                  "2: Signal Edge\nSrc: A:y1 Dst: B:u Ports: A:y1, B:u\n"}));
}

// What print() writes to standard output and to the environment's stream,
// each on its own.
class SeparateCapture {
 public:
  SeparateCapture() : previousCout_(std::cout.rdbuf(standard_.rdbuf())) {}
  // Only std::cout needs restoring by hand. The other stream is left to the destructor of
  // environment_.
  ~SeparateCapture() { std::cout.rdbuf(previousCout_); }
  std::string standard() {
    std::cout.flush();
    return standard_.str();
  }
  std::string environment() {
    services::io::uout.flush();
    return environment_.str();
  }

 private:
  std::ostringstream standard_;
  std::streambuf* previousCout_;
  services::io::UoutCapture environment_;
};

struct StreamCase {
  const char* name;
  const char* diagram;
  // Passed to showDetailConnectivity(). When true, component headings replace the lines that count
  // edges per pair.
  bool detail;
  // Any one of these is right: the order of components is the graph's hash
  // order.
  std::vector<std::string> standard;
  std::string environment;
};

// Without detail everything goes to standard output and the environment's stream stays empty. With
// detail the statistics and headings stay on standard output, while the numbered edges go to the
// environment's stream. OneEdgeInDetail borrows the diagram of DuplicateLine, whose two equal
// lines count as one edge. It can do so because kCases is defined earlier in the same file and is
// therefore initialised first.
const StreamCase kStreamCases[] = {
    {"EmptyLevel",
     R"({"name":"m","blocks":[{"name":"G","inputs":1,"outputs":1}]})",
     false,
     {summary(0, 0)},
     ""},
    {"EmptyLevelInDetail",
     R"({"name":"m","blocks":[{"name":"G","inputs":1,"outputs":1}]})",
     true,
     {summary(0, 0)},
     ""},
    {"TwoPathsOnePair",
     R"({"name":"m","blocks":[
          {"name":"A","type":131,"outports":["y1","y2"]},
          {"name":"B","type":131,"inports":["u1","u2"]}],
        "lines":[{"src":["A",0],"dst":["B",0]},{"src":["A",1],"dst":["B",1]}]})",
     false,
     {summary(2, 2) + "Src: A Dst: B\n#Edges: 2\n"},
     ""},
    {"OneEdgeInDetail",
     kCases[2].diagram,
     true,
     {summary(2, 1) + "Component: A\nComponent: B\n",
      summary(2, 1) + "Component: B\nComponent: A\n"},
     "1: Signal Edge\nSrc: A:y Dst: B:u Ports: A:y, B:u\n"},
};

class ResolverStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ResolverStreamTest, StatisticsGoToStandardOutputEdgesToTheEnvironment) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(GetParam().diagram);
  ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
  resolver.populateComponentDependency();
  resolver.showDetailConnectivity(GetParam().detail);
  // Created after populating, so only what print() itself writes is compared.
  SeparateCapture capture;
  resolver.print();
  EXPECT_THAT(capture.standard(), AnyOfArray(GetParam().standard));
  EXPECT_EQ(capture.environment(), GetParam().environment);
}

INSTANTIATE_TEST_SUITE_P(Levels, ResolverStreamTest, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResolverTest, UnknownHandleIsAnError) {
  // A diagram is open while the bad handle is used, so the error is about the handle and not about
  // there being no diagram at all.
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kCases[0].diagram);
  const double unknown = 0.5;  // handles are never half-integers
  try {
    ArchitectureConnectivityResolver resolver(unknown);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid block diagram handle");
  }
}

// The handle belongs to an existing block, but a gain has no level of its own to trace, so it is
// refused with the same text as an unknown handle. A null graph has a different text, shared by
// the resolver and the component graph.
TEST(ResolverTest, HandleOfAPlainBlockIsAnError) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kCases[1].diagram);
  const double gain = diagram->getTopGraph()->findBlock(L"Gain")->getHandle();
  auto textOf = [](auto&& make) -> std::string {
    try {
      make();
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "no error";
  };
  // The braces matter: with parentheses, ArchitectureConnectivityResolver(gain); would declare a
  // new variable named gain and not pass the handle.
  EXPECT_EQ(textOf([&] { ArchitectureConnectivityResolver{gain}; }),
            "Invalid block diagram handle");
  EXPECT_EQ(textOf([] { ArchitectureConnectivityResolver{static_cast<dkGraph*>(nullptr)}; }),
            "Invalid block diagram graph");
  EXPECT_EQ(textOf([] { ArchitectureConnectivityGraph{nullptr}; }), "Invalid block diagram graph");
}

// A diagram's handle leads to the same level as getTopGraph(), so the reports must equal those of
// ThroughGain, which has a single acceptable list.
TEST(ResolverTest, HandleOfADiagramResolvesItsTopLevel) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(kCases[1].diagram);
  ArchitectureConnectivityResolver resolver(diagram->getHandle());
  resolver.populateComponentDependency();
  EXPECT_THAT(sortedReports(resolver.getComponentGraph()),
              ElementsAreArray(kCases[1].acceptable[0]));
}

// The handle of a subsystem selects the level inside it. The report runs from P to Q, and Outer
// itself does not take part.
TEST(ResolverTest, HandleOfASubsystemResolvesItsInnerLevel) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(R"({"name":"m","blocks":[
      {"name":"Outer","type":131,"inports":["u"],"outports":["y"],
       "blocks":[{"name":"P","type":131,"outports":["o"]},{"name":"Q","type":131,"inports":["i"]}],
       "lines":[{"src":["P",0],"dst":["Q",0]}]}]})");
  DKBlock* outer = diagram->getTopGraph()->findBlock(L"Outer");
  ArchitectureConnectivityResolver resolver(outer->getHandle());
  resolver.populateComponentDependency();
  EXPECT_THAT(sortedReports(resolver.getComponentGraph()),
              ElementsAreArray({"Src: P:o Dst: Q:i Ports: P:o, Q:i"}));
}

// Closing the diagram frees the level and its blocks, which the resolver and
// its graphs point at; under the asan preset any member that still reached
// them is reported as a use after free. Each member refuses with the handle
// error instead, the resolver of an inner level made from its graph as well,
// and destroying the resolver afterwards touches nothing of the diagram.
TEST(ResolverTest, EveryMemberRefusesOnceItsDiagramIsClosed) {
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(R"({"name":"m","blocks":[
      {"name":"Outer","type":131,
       "blocks":[{"name":"P","type":131,"outports":["o"]},{"name":"Q","type":131,"inports":["i"]}],
       "lines":[{"src":["P",0],"dst":["Q",0]}]}]})");
  dkGraph* inner =
      dkGraph::getGraphFromHandle(diagram->getTopGraph()->findBlock(L"Outer")->getHandle(), true);
  // Held by pointer so that its destruction can be a separate step at the end, after the diagram
  // is gone.
  auto resolver = std::make_unique<ArchitectureConnectivityResolver>(inner);
  resolver->populateComponentDependency();
  // From here on inner dangles as well and must not be used. The members are reached through the
  // resolver only.
  diagram.reset();
  // Left empty because the refusal is expected before a model would matter.
  dk::sysarchModel::arch::SystemModel noModel;
  const std::pair<const char*, std::function<void(ArchitectureConnectivityResolver&)>> members[] = {
      {"print", [](auto& r) { r.print(); }},
      {"populateComponentDependency", [](auto& r) { r.populateComponentDependency(); }},
      {"deriveSystemArchitecture", [&](auto& r) { r.deriveSystemArchitecture(noModel); }},
      {"showDetailConnectivity", [](auto& r) { r.showDetailConnectivity(true); }},
      {"getBlockGraph", [](auto& r) { r.getBlockGraph(); }},
      {"getComponentGraph", [](auto& r) { r.getComponentGraph(); }}};
  for (const auto& [name, member] : members) {
    SCOPED_TRACE(name);
    // A new capture for each member shows that a refused call has written nothing to either
    // stream, not even the statistics.
    SeparateCapture capture;
    try {
      member(*resolver);
      // Does not leave the test as FAIL() would, so the remaining members are still tried. The
      // trace above names the one that failed.
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Invalid block diagram handle");
    }
    EXPECT_EQ(capture.standard(), "");
    EXPECT_EQ(capture.environment(), "");
  }
  resolver.reset();
}

}  // namespace
}  // namespace dk::sysarch
