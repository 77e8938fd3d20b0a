/*
 * Models the blocks and ports of one level as a directed graph and walks it to find what a
 * component is connected to. Edges follow the signal: input port to block, block to output port,
 * output port to the next input port, with further edges from linking blocks to the objects they
 * connect to. The constructor just prepares the object; init() must run before a trace, which
 * throws for an object without a vertex. A trace is a depth-first walk whose visitor,
 * ConnectivityTracer, is given this graph, the receiving architecture graph and the start object.
 */
#include "dk/sysarch/block_connectivity_graph.h"

#include <stdexcept>

#include <boost/graph/filtered_graph.hpp>
#include <boost/property_map/property_map.hpp>

#include "conn_debug.h"
#include "conn_levels.h"
#include "connectivity_tracer_impl.h"
#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/graph_utils.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_context.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_port.h"
#include "dravnik/dk_topo.h"

namespace dk::sysarch {

namespace {

bool isBlock(const DKObject* object) { return object->getObjectKind() == DK_BLOCK_OBJECT; }

// Keeps every edge except those from an input port of another component into
// that component, which is how a trace stops at the next component.
struct StopsAtOtherComponents {
  // The pointers are borrowed and must outlive the view. They have null defaults because
  // boost::filtered_graph needs a predicate that can be default-constructed and copied.
  const BlockConnectivityGraph::Graph* graph = nullptr;
  const DKBlock* traced = nullptr;
  const std::unordered_set<const DKBlock*>* components = nullptr;

  bool operator()(const BlockConnectivityGraph::Edge& e) const {
    const BlockConnectivityGraph::E& ends = (*graph)[e];
    // Say A is traced, its signal passes a plain block G and ends at component B. The edge from
    // G's input port into G stays, as G is not in the set, so the walk goes on through G. The edge
    // from B's input port into B is dropped, so the walk reaches that port but neither B nor, by
    // this way, its outputs. Edges into A itself stay.
    if (ends.target == traced || !isBlock(ends.target)) return true;
    const auto* block = static_cast<const DKBlock*>(ends.target);
    if (components->count(block) == 0) return true;
    if (ends.source->getObjectKind() != DK_PORT_OBJECT) return true;
    const auto* port = static_cast<const dkPort*>(ends.source);
    // An edge into another component is dropped just for that block's own input ports; one from a
    // port of another kind or of another block is kept.
    return port->getKind() != DK_INPUT_PORT || port->getGrOwnerBlock() != block;
  }
};

}  // namespace

BlockConnectivityGraph::BlockConnectivityGraph(double handle)
    : BlockConnectivityGraph(conn_levels::levelOfHandle(handle)) {}

BlockConnectivityGraph::BlockConnectivityGraph(dkGraph* level)
    : graph_(conn_levels::checkedLevel(level)),
      connections_(std::make_unique<BlockConnectionMap>(level)) {}

// The adjacency list's own destructor walks its vertex hash set, whose order
// scatters over the heap; on a large level that walk costs about as much as
// building the graph. Taking the graph apart in the order it was built touches the
// memory in the order it was allocated, and leaves that destructor nothing.
BlockConnectivityGraph::~BlockConnectivityGraph() {
  // The first loop must finish before the second starts: boost::remove_vertex requires that no
  // edge still leads to or from the vertex, and clearing the out-edges of all vertices also
  // removes the in-edges. The swap frees the name's memory here, in insertion order.
  for (Vertex v : insertionOrder_) {
    boost::clear_out_edges(v, adjacency_);
    std::wstring().swap(adjacency_[v].name);
  }
  for (Vertex v : insertionOrder_) boost::remove_vertex(v, adjacency_);
}

// Vertices come before the edges that join different blocks. addEdge ignores a pair when either
// end has no vertex yet, so running the last two steps earlier would silently lose connections.
void BlockConnectivityGraph::init() {
  std::unique_ptr<DKTopo> topology = dktopo::buildTopologyFrom(graph_->getBlockDiagram());
  TW_CONN_DEBUG(L"Constructing Block connectivity");
  const std::vector<DKBlock*> blocks = dkgg::blocksOf(graph_, dkgg::kThisLevel);
  // Counts one vertex per block and per port, so two blocks with two inputs and one output each
  // give 2 + 6 = 8. It serves to reserve space and has no effect on the resulting graph.
  std::size_t objects = blocks.size();
  for (const DKBlock* block : blocks) {
    objects += block->getInputPorts().size() + block->getOutputPorts().size();
  }
  vertexByObject_.reserve(vertexByObject_.size() + objects);
  insertionOrder_.reserve(insertionOrder_.size() + objects);
  for (DKBlock* block : blocks) {
    addVertex(block);
    // Gives the linking block an empty entry in the map, which is then passed to
    // fillBlockConnections. Without linking blocks the map stays empty and addConnectionMapEdges
    // returns at once.
    if (block->getBlockType() == DK_LINKING_BLOCK) connections_->connections[block].clear();
    for (dkPort* port : block->getInputPorts()) {
      addVertex(port);
      addEdge(port, block);
    }
    for (dkPort* port : block->getOutputPorts()) {
      addVertex(port);
      addEdge(block, port);
    }
  }
  addConnectionMapEdges();
  addSignalLineEdges(*topology);
  TW_CONN_DEBUG(L"Block connectivity constructed!");
}

void BlockConnectivityGraph::addConnectionMapEdges() {
  if (connections_->connections.empty()) return;
  DkGrClasses::GetDKContext().fillBlockConnections(graph_, connections_->connections);
  for (const auto& [block, objects] : connections_->connections) {
    // The result is ignored on purpose of the loop: an object without a vertex in this graph
    // simply gets no edge.
    for (const DKObject* object : objects) addEdge(block, object);
  }
}

void BlockConnectivityGraph::addSignalLineEdges(const DKTopo& topology) {
  for (const auto& [source, destination] : topology.getConnectivity()) {
    const DKBlock* sourceBlock = source->getGrOwnerBlock();
    const DKBlock* destinationBlock = destination->getGrOwnerBlock();
    if (sourceBlock == nullptr || destinationBlock == nullptr) continue;
    // The topology is built from the whole block diagram, while this graph holds one level, so a
    // line with an end on another level is left out.
    if (sourceBlock->getGraph() != graph_ || destinationBlock->getGraph() != graph_) continue;
    addEdge(source, destination);
  }
}

// Must be called once per object: a second call would add another vertex, and vertexByObject_
// would then lead to the newer one.
BlockConnectivityGraph::Vertex BlockConnectivityGraph::addVertex(const DKObject* object) {
  std::wstring name;
  if (isBlock(object)) {
    name = static_cast<const DKRootBlock*>(object)->getGrName();
  } else if (object->getObjectKind() == DK_PORT_OBJECT) {
    name = getPortName(static_cast<const dkPort*>(object));
  }
  Vertex v = boost::add_vertex(V{object, std::move(name)}, adjacency_);
  insertionOrder_.push_back(v);
  vertexByObject_[object] = v;
  return v;
}

bool BlockConnectivityGraph::addEdge(const DKObject* source, const DKObject* target) {
  auto from = vertexByObject_.find(source);
  auto to = vertexByObject_.find(target);
  if (from == vertexByObject_.end() || to == vertexByObject_.end()) return false;
  // When the edge exists already, add_edge hands it back with added == false, and its ends are
  // written again, so a repeated pair still counts as success.
  auto [edge, added] = boost::add_edge(from->second, to->second, E{source, target}, adjacency_);
  if (!added) adjacency_[edge] = E{source, target};
  return true;
}

// The result tells whether both ends have a vertex, not whether there was an edge between them.
bool BlockConnectivityGraph::removeEdge(const DKObject* source, const DKObject* target) {
  auto from = vertexByObject_.find(source);
  auto to = vertexByObject_.find(target);
  if (from == vertexByObject_.end() || to == vertexByObject_.end()) return false;
  boost::remove_edge(from->second, to->second, adjacency_);
  return true;
}

std::optional<BlockConnectivityGraph::Vertex> BlockConnectivityGraph::findVertex(
    const DKObject* object) const {
  auto it = vertexByObject_.find(object);
  if (it == vertexByObject_.end()) return std::nullopt;
  return it->second;
}

bool BlockConnectivityGraph::hasEdge(const DKObject* source, const DKObject* target) const {
  std::optional<Vertex> from = findVertex(source);
  std::optional<Vertex> to = findVertex(target);
  return from && to && boost::edge(*from, *to, adjacency_).second;
}

std::wstring BlockConnectivityGraph::getVertexDisplayName(Vertex v) const {
  const V& vertex = adjacency_[v];
  return vertex.name + (isBlock(vertex.object) ? L"(block)" : L"(port)");
}

void BlockConnectivityGraph::trace(const DKObject* object, ArchitectureConnectivityGraph& sink) {
  auto it = vertexByObject_.find(object);
  if (it == vertexByObject_.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
  walk(adjacency_, it->second, object, sink);
}

void BlockConnectivityGraph::traceToNextComponents(
    const DKBlock* component, const std::unordered_set<const DKBlock*>& otherComponents,
    ArchitectureConnectivityGraph& sink) {
  auto it = vertexByObject_.find(component);
  if (it == vertexByObject_.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
  // The predicate and the view live on the stack for this one walk. The graph itself is not
  // changed, so components can be traced one after another in any order.
  StopsAtOtherComponents keep{&adjacency_, component, &otherComponents};
  boost::filtered_graph<Graph, StopsAtOtherComponents> view(adjacency_, keep);
  walk(view, it->second, component, sink);
}

template <class WalkedGraph>
void BlockConnectivityGraph::walk(const WalkedGraph& walked, Vertex start, const DKObject* object,
                                  ArchitectureConnectivityGraph& sink) {
  ConnectivityTracer<WalkedGraph> tracer(*this, sink, object);
  // A fresh colour map for each walk, so vertices visited by an earlier trace are visited again.
  // It fills as the walk goes: looking up a new vertex inserts a zero value, which is white, that
  // is unvisited. A short trace thus costs nothing for the rest of the level.
  std::unordered_map<Vertex, boost::default_color_type> colours;
  boost::associative_property_map<std::unordered_map<Vertex, boost::default_color_type>> colourMap(
      colours);
  boost::depth_first_visit(walked, start, tracer, colourMap);
}

}  // namespace dk::sysarch
