/*
 * Holds the subsystem blocks of one diagram level as vertices and the signal paths between them as
 * edges, and prints the result. populateComponentVertices has to run before addSignalEdge, which
 * looks up both end blocks among the vertices. Each edge is entered in the Boost graph, in a map
 * that owns its details and in a list per block pair; the queries and print() read from these.
 * Vertices and edge details keep handles, which are turned into names only when printing.
 */
#include "dk/sysarch/architecture_connectivity_graph.h"

#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "architecture_derivation_state.h"
#include "dk/sysarch/graph_utils.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_port.h"
#include "dravnik/dk_types_text.h"
#include "services/io/uout.h"

namespace dk::sysarch {

namespace {

const char kAsterisks[] = "*******************************************";

// A block name on standard output, in the local code page.
std::string narrowName(double blockHandle) {
  // A handle that no longer leads to a block prints as an empty name.
  const DKBlock* block = DKBlock::Handle2Block(blockHandle);
  return block == nullptr ? std::string() : ConvertUStringToStdString(block->getName());
}

std::string narrowName(const DKBlock* block) { return ConvertUStringToStdString(block->getName()); }

}  // namespace

ArchitectureConnectivityGraph::EdgeInfo::~EdgeInfo() = default;

std::size_t ArchitectureConnectivityGraph::BlockPairHash::operator()(
    const BlockPair& pair) const noexcept {
  // The pair is ordered, and the mixing reflects that: a plain XOR of the two hashes would give
  // (a, b) and (b, a) the same value.
  std::size_t h = std::hash<const void*>()(pair.first);
  return h ^ (std::hash<const void*>()(pair.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::size_t ArchitectureConnectivityGraph::EdgeHash::operator()(const Edge& e) const noexcept {
  // The address of the edge's own property tells parallel edges between the same two vertices
  // apart.
  return std::hash<const void*>()(e.get_property());
}

void ArchitectureConnectivityGraph::populateComponentVertices() {
  // Meant to run once per graph: nothing is cleared first, so another run would add a second
  // vertex for each block and point the lookup at the new one.
  for (DKBlock* block : collectComponentBlocks()) {
    Vertex v = boost::add_vertex(ComponentVertex{block->getHandle(), newRandomUuid()}, adjacency_);
    vertexByBlock_[block] = v;
  }
}

std::vector<DKBlock*> ArchitectureConnectivityGraph::collectComponentBlocks() const {
  std::vector<DKBlock*> components;
  for (DKBlock* block : dkgg::blocksOf(graph_, dkgg::kThisLevel)) {
    // Other blocks get no vertex, so addSignalEdge throws for a port on one of them.
    if (isSubsystemBlock(block)) components.push_back(block);
  }
  return components;
}

void ArchitectureConnectivityGraph::addSignalEdge(const dkPort* source, const dkPort* destination,
                                                  const std::vector<const dkPort*>& path) {
  const DKBlock* sourceBlock = source->getGrOwnerBlock();
  const DKBlock* destinationBlock = destination->getGrOwnerBlock();
  // Both ends are checked before anything is changed, so the exception leaves the graph as it was.
  auto from = vertexByBlock_.find(sourceBlock);
  auto to = vertexByBlock_.find(destinationBlock);
  if (from == vertexByBlock_.end() || to == vertexByBlock_.end()) {
    throw std::out_of_range("invalid unordered_map<K, T> key");
  }
  // Made before the edge is added: if this throws, no edge is left without details, which
  // printDetail would reject.
  auto info = std::make_unique<SignalEdgeInfo>(source, destination, path);
  Edge e = boost::add_edge(from->second, to->second, ComponentEdge{0, newRandomUuid()}, adjacency_)
               .first;
  edgeInfo_[e] = std::move(info);
  edgesByBlockPair_[BlockPair(sourceBlock, destinationBlock)].push_back(e);
}

const ArchitectureConnectivityGraph::EdgeInfo* ArchitectureConnectivityGraph::getEdgeInfo(
    Edge e) const {
  // The graph keeps ownership of the details; an edge without a record gives null.
  auto it = edgeInfo_.find(e);
  return it == edgeInfo_.end() ? nullptr : it->second.get();
}

std::vector<ArchitectureConnectivityGraph::BlockPair> ArchitectureConnectivityGraph::getBlockPairs()
    const {
  std::vector<BlockPair> pairs;
  pairs.reserve(edgesByBlockPair_.size());
  // The pairs come in hash order, so callers should not rely on their sequence.
  for (const auto& entry : edgesByBlockPair_) pairs.push_back(entry.first);
  return pairs;
}

std::vector<ArchitectureConnectivityGraph::Edge> ArchitectureConnectivityGraph::getEdges(
    const DKBlock* source, const DKBlock* destination) const {
  // Direction counts: edges from A to B are not found when asking for B to A. A pair without edges
  // gives an empty list.
  auto it = edgesByBlockPair_.find(BlockPair(source, destination));
  return it == edgesByBlockPair_.end() ? std::vector<Edge>() : it->second;
}

void ArchitectureConnectivityGraph::print() const {
  printSummary();
  if (showDetail_) {
    printDetail();
    return;
  }
  // Without detail, parallel edges are only counted: three signals from A to B print as one pair
  // with "#Edges: 3".
  for (const auto& [blocks, edges] : edgesByBlockPair_) {
    std::cout << "Src: " << narrowName(blocks.first) << " Dst: " << narrowName(blocks.second)
              << std::endl;
    std::cout << "#Edges: " << edges.size() << std::endl;
  }
}

void ArchitectureConnectivityGraph::printSummary() const {
  std::cout << kAsterisks << std::endl;
  std::cout << "  Stats for component connectivity graph   " << std::endl;
  std::cout << "# Components: " << boost::num_vertices(adjacency_) << std::endl;
  std::cout << "# edges: " << boost::num_edges(adjacency_) << std::endl;
  std::cout << kAsterisks << std::endl;
}

void ArchitectureConnectivityGraph::printDetail() const {
  for (Vertex v : boost::make_iterator_range(boost::vertices(adjacency_))) {
    std::cout << "Component: " << narrowName(adjacency_[v].blockHandle) << std::endl;
    // Numbering restarts at 1 for each component, and a component without outgoing edges prints
    // just its name line.
    int number = 0;
    for (Edge e : boost::make_iterator_range(boost::out_edges(v, adjacency_))) {
      auto record = edgeInfo_.find(e);
      if (record == edgeInfo_.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
      services::io::uout << ++number << L": " << record->second->getName() << std::endl;
      record->second->print();
    }
  }
}

SignalEdgeInfo::SignalEdgeInfo(const dkPort* source, const dkPort* destination,
                               const std::vector<const dkPort*>& path)
    : srcPort(source->getHandle()), dstPort(destination->getHandle()) {
  // Only handles are stored, so describe() shows the names the ports have when it is called.
  ports.reserve(path.size());
  for (const dkPort* port : path) ports.push_back(port->getHandle());
}

std::wstring SignalEdgeInfo::describe() const {
  std::wostringstream text;
  text.imbue(std::locale());
  text << L"Src: " << getPortNameFromHandle(srcPort) << L" Dst: " << getPortNameFromHandle(dstPort)
       << L" Ports: ";
  // A path of a, x and b ends the line with "Ports: a, x, b"; an empty path leaves nothing after
  // "Ports: ".
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) text << L", ";
    text << getPortNameFromHandle(ports[i]);
  }
  return text.str();
}

void SignalEdgeInfo::print() const { services::io::uout << describe() << std::endl; }

}  // namespace dk::sysarch
