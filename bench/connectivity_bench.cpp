// Finding which component feeds which, on a level of C subsystems chained
// through gain blocks (S0 -> G0 -> S1 -> G1 -> ... -> S(C-1)).
//
// populate:topoweave builds the block connectivity graph of the level and
// traces every component into the component connectivity graph.
// populate:boostgraph builds a vector-based Boost.Graph of the same blocks,
// ports and lines and runs one depth-first walk per component that stops at
// the input ports of other components. Both build from the loaded diagram in
// every iteration; the ratio of the two is what matters.
// populate:cutandrestore gives the same reports by editing the block graph
// around every trace, for comparison with the view that topoweave walks.
//
// derive:topoweave derives the architecture of the same level into a fresh
// system model: components, ports, interfaces and connections.
//
// load:dravnik reads a diagram of N blocks chained by N-1 lines from its
// JSON description; load:pocojson only parses the same text with POCO, the
// part of the work any reader of the description does.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Poco/JSON/Parser.h>
#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>

#include "conn_cut_and_restore.h"
#include "dk/sysarch/architecture.h"
#include "dk/sysarch/architecture_connectivity_resolver.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_topo.h"

namespace {

std::unique_ptr<DKRootBD> chainedComponents(int count) {
  DKDiagramBuilder builder(L"chain");
  DKBlock* previous = nullptr;
  for (int i = 0; i < count; ++i) {
    DKBlock* component =
        builder.addSubsystem(builder.top(), L"S" + std::to_wstring(i), {L"u"}, {L"y"});
    if (previous != nullptr) {
      DKBlock* gain =
          builder.addBlock(builder.top(), L"G" + std::to_wstring(i), DK_PLAIN_BLOCK, 1, 1);
      builder.connect(previous->getOutputPort(0), gain->getInputPort(0));
      builder.connect(gain->getOutputPort(0), component->getInputPort(0));
    }
    previous = component;
  }
  return builder.finish();
}

void populateTopoweave(benchmark::State& state) {
  std::unique_ptr<DKRootBD> diagram = chainedComponents(static_cast<int>(state.range(0)));
  std::size_t edges = 0;
  for (auto _ : state) {
    dk::sysarch::ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
    resolver.populateComponentDependency();
    edges = resolver.getComponentGraph().getEdgeCount();
    benchmark::DoNotOptimize(edges);
  }
  state.counters["edges"] = static_cast<double>(edges);
}

// The same reports by taking the other components' input edges out of the
// block graph before each trace and putting them back after it: the whole
// level's input edges per component traced.
void populateCutAndRestore(benchmark::State& state) {
  std::unique_ptr<DKRootBD> diagram = chainedComponents(static_cast<int>(state.range(0)));
  std::size_t edges = 0;
  for (auto _ : state) {
    dk::sysarch::ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
    dk::sysarch::BlockConnectivityGraph& blockGraph = resolver.getBlockGraph();
    dk::sysarch::ArchitectureConnectivityGraph& componentGraph = resolver.getComponentGraph();
    dk::sysarch::reference::populateByCuttingEdges(blockGraph, componentGraph);
    edges = componentGraph.getEdgeCount();
    benchmark::DoNotOptimize(edges);
  }
  state.counters["edges"] = static_cast<double>(edges);
}

// The plain walk: vertices in a vector, one per block and port.
using PlainGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
using PlainVertex = boost::graph_traits<PlainGraph>::vertex_descriptor;

// A colour map that forgets every colour in constant time between walks, so
// that one walk per component does not cost the whole graph each time.
class EpochColourMap {
 public:
  using key_type = PlainVertex;
  using value_type = boost::default_color_type;
  using reference = value_type;
  using category = boost::read_write_property_map_tag;

  explicit EpochColourMap(std::size_t size)
      : epochs_(std::make_shared<std::vector<std::uint32_t>>(size, 0)),
        colours_(std::make_shared<std::vector<value_type>>(size, boost::white_color)) {}
  void nextWalk() { ++*epoch_; }

  friend value_type get(const EpochColourMap& m, key_type v) {
    return (*m.epochs_)[v] == *m.epoch_ ? (*m.colours_)[v] : boost::white_color;
  }
  friend void put(const EpochColourMap& m, key_type v, value_type c) {
    (*m.epochs_)[v] = *m.epoch_;
    (*m.colours_)[v] = c;
  }

 private:
  std::shared_ptr<std::vector<std::uint32_t>> epochs_;
  std::shared_ptr<std::vector<value_type>> colours_;
  std::shared_ptr<std::uint32_t> epoch_ = std::make_shared<std::uint32_t>(1);
};

struct PlainLevel {
  PlainGraph graph;
  std::vector<const DKObject*> objects;
  std::unordered_map<const DKObject*, PlainVertex> index;

  PlainVertex add(const DKObject* object) {
    PlainVertex v = boost::add_vertex(graph);
    objects.push_back(object);
    index.emplace(object, v);
    return v;
  }
};

class PlainTracer : public boost::default_dfs_visitor {
 public:
  PlainTracer(const PlainLevel& level, const DKBlock* traced,
              std::vector<std::pair<const dkPort*, const dkPort*>>& reports)
      : level_(&level), traced_(traced), reports_(&reports) {}

  void discover_vertex(PlainVertex v, const PlainGraph&) {
    const DKObject* object = level_->objects[v];
    if (object->getObjectKind() == DK_PORT_OBJECT)
      path_.push_back(static_cast<const dkPort*>(object));
  }
  void finish_vertex(PlainVertex v, const PlainGraph&) {
    const DKObject* object = level_->objects[v];
    if (object->getObjectKind() != DK_PORT_OBJECT) return;
    const auto* port = static_cast<const dkPort*>(object);
    const DKBlock* owner = port->getGrOwnerBlock();
    if (owner != traced_ && owner->getBlockType() == DK_SUBSYSTEM_BLOCK) {
      reports_->emplace_back(path_.front(), port);
    }
    path_.pop_back();
  }

 private:
  const PlainLevel* level_;
  const DKBlock* traced_;
  std::vector<std::pair<const dkPort*, const dkPort*>>* reports_;
  std::vector<const dkPort*> path_;
};

std::size_t populatePlain(const dkGraph* top) {
  std::unique_ptr<DKTopo> topology = dktopo::buildTopologyFrom(top->getBlockDiagram());
  PlainLevel level;
  std::vector<const DKBlock*> components;
  for (DKBlock* block : dkgg::blocksOf(top, dkgg::kThisLevel)) {
    PlainVertex b = level.add(block);
    for (dkPort* port : block->getInputPorts()) boost::add_edge(level.add(port), b, level.graph);
    for (dkPort* port : block->getOutputPorts()) boost::add_edge(b, level.add(port), level.graph);
    if (block->getBlockType() == DK_SUBSYSTEM_BLOCK) components.push_back(block);
  }
  for (const auto& [source, destination] : topology->getConnectivity()) {
    if (source->getGrOwnerBlock()->getGraph() != top ||
        destination->getGrOwnerBlock()->getGraph() != top) {
      continue;
    }
    boost::add_edge(level.index.at(source), level.index.at(destination), level.graph);
  }
  EpochColourMap colours(boost::num_vertices(level.graph));
  std::vector<std::pair<const dkPort*, const dkPort*>> reports;
  for (const DKBlock* component : components) {
    colours.nextWalk();
    auto stopAtOtherComponent = [&](PlainVertex v, const PlainGraph&) {
      const DKObject* object = level.objects[v];
      if (object->getObjectKind() != DK_PORT_OBJECT) return false;
      const auto* port = static_cast<const dkPort*>(object);
      const DKBlock* owner = port->getGrOwnerBlock();
      return port->getKind() == DK_INPUT_PORT && owner != component &&
             owner->getBlockType() == DK_SUBSYSTEM_BLOCK;
    };
    PlainTracer tracer(level, component, reports);
    boost::depth_first_visit(level.graph, level.index.at(component), tracer, colours,
                             stopAtOtherComponent);
  }
  return reports.size();
}

void populateBoostGraph(benchmark::State& state) {
  std::unique_ptr<DKRootBD> diagram = chainedComponents(static_cast<int>(state.range(0)));
  std::size_t edges = 0;
  for (auto _ : state) {
    edges = populatePlain(diagram->getTopGraph());
    benchmark::DoNotOptimize(edges);
  }
  state.counters["edges"] = static_cast<double>(edges);
}

void deriveTopoweave(benchmark::State& state) {
  std::unique_ptr<DKRootBD> diagram = chainedComponents(static_cast<int>(state.range(0)));
  std::size_t components = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto architecture = std::make_unique<dk::sysarch::Architecture>(kf::zero::Model::create());
    dk::sysarchModel::arch::SystemModel systemModel = architecture->getSystemModel();
    state.ResumeTiming();
    dk::sysarch::ArchitectureConnectivityResolver resolver(diagram->getTopGraph());
    resolver.deriveSystemArchitecture(systemModel);
    components = systemModel->getRootGraph()->getOwnedBlocks().size();
    state.PauseTiming();
    systemModel.reset();
    architecture.reset();
    state.ResumeTiming();
  }
  state.counters["components"] = static_cast<double>(components);
}

std::string chainedBlocksDescription(int count) {
  std::string text = R"({"name": "chain", "blocks": [)";
  for (int i = 0; i < count; ++i) {
    if (i != 0) text += ", ";
    text += R"({"name": "B)" + std::to_string(i) + R"(", "inputs": 1, "outputs": 1})";
  }
  text += R"(], "lines": [)";
  for (int i = 1; i < count; ++i) {
    if (i != 1) text += ", ";
    text += R"({"src": ["B)" + std::to_string(i - 1) + R"(", 0], "dst": ["B)" + std::to_string(i) +
            R"(", 0]})";
  }
  return text + "]}";
}

void loadDravnik(benchmark::State& state) {
  const std::string text = chainedBlocksDescription(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(text);
    benchmark::DoNotOptimize(diagram.get());
    state.PauseTiming();
    diagram.reset();
    state.ResumeTiming();
  }
}

void loadPocoJson(benchmark::State& state) {
  const std::string text = chainedBlocksDescription(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Poco::JSON::Parser parser;
    benchmark::DoNotOptimize(parser.parse(text));
  }
}

}  // namespace

BENCHMARK(populateTopoweave)
    ->Name("populate:topoweave")
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
// Grows with the square of the component count, so only the smaller levels.
BENCHMARK(populateCutAndRestore)
    ->Name("populate:cutandrestore")
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(populateBoostGraph)
    ->Name("populate:boostgraph")
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(deriveTopoweave)
    ->Name("derive:topoweave")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(loadDravnik)->Name("load:dravnik")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(loadPocoJson)
    ->Name("load:pocojson")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
