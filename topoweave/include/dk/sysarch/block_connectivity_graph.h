#pragma once

// The block-and-port graph of one diagram level and the walk that traces signal
// paths from component to component. One thread at a time; tool objects are
// borrowed, and the graph must not outlive its level.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/graph/adjacency_list.hpp>

#include "dk/sysarch/topoweave_export.h"

class DKBlock;
class DKObject;
class DKTopo;
class dkGraph;
class dkPort;

namespace dk::sysarch {

class ArchitectureConnectivityGraph;

// The blocks of one level whose further connections the tool context reports
// (type code 56), each with the objects reported for it.
struct BlockConnectionMap {
  explicit BlockConnectionMap(dkGraph* level) : graph(level) {}

  dkGraph* graph;
  std::unordered_map<const DKBlock*, std::vector<const DKObject*>> connections;
};

// Directed graph over the blocks and ports of one level of a block diagram:
// input port -> block, block -> output port, source port -> destination port
// of every line inside the level, and type-56 block -> each object the tool
// context links it to. Tool objects are not owned.
//
// Edges towards an object that has no vertex here (a line into a control or
// connection port, a link that leaves the level) are left out, just as lines
// that leave the level are.
class TOPOWEAVE_API BlockConnectivityGraph {
 public:
  struct V {
    const DKObject* object = nullptr;
    // A block's graphical name, or the port name of the graph utilities.
    std::wstring name;
  };
  struct E {
    const DKObject* source = nullptr;
    const DKObject* target = nullptr;
  };
  // Hash sets for vertices and out-edges: at most one edge between two
  // vertices, visiting order unspecified.
  using Graph = boost::adjacency_list<boost::hash_setS, boost::hash_setS, boost::directedS, V, E,
                                      boost::no_property, boost::listS>;
  using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
  using Edge = boost::graph_traits<Graph>::edge_descriptor;

  // The level of a diagram or subsystem handle. An unknown handle fails with
  // std::invalid_argument.
  explicit BlockConnectivityGraph(double handle);
  // Stores `level` and creates empty containers; call init() to build. A null
  // level fails with std::invalid_argument.
  explicit BlockConnectivityGraph(dkGraph* level);
  ~BlockConnectivityGraph();

  BlockConnectivityGraph(const BlockConnectivityGraph&) = delete;
  BlockConnectivityGraph& operator=(const BlockConnectivityGraph&) = delete;

  // Builds vertices and edges from the diagram's topology.
  void init();

  // Depth-first walk from `object`, reporting to `sink` every path that ends
  // at a port of another subsystem. Walks on through other subsystems.
  // Fails with std::out_of_range when `object` has no vertex.
  void trace(const DKObject* object, ArchitectureConnectivityGraph& sink);

  // The same walk from `component`, except that it never follows an edge
  // from an input port of a block of `otherComponents` (other than
  // `component` itself) into that block, so every path stops at the first
  // other component it reaches. Reports exactly what trace() reports after
  // removeEdge() of all those edges, but leaves the graph untouched and costs
  // only the part of the graph it reaches.
  void traceToNextComponents(const DKBlock* component,
                             const std::unordered_set<const DKBlock*>& otherComponents,
                             ArchitectureConnectivityGraph& sink);

  // A new vertex for `object`; a second call for one object makes a second
  // vertex and the lookup points at the newer one.
  Vertex addVertex(const DKObject* object);
  // Returns false, and changes nothing, when either object has no vertex.
  // Adding an existing edge keeps it (with the same property).
  bool addEdge(const DKObject* source, const DKObject* target);
  // Returns false when either object has no vertex; true (whether or not the
  // edge existed) otherwise.
  bool removeEdge(const DKObject* source, const DKObject* target);

  // The vertex name with "(block)" or "(port)" appended.
  std::wstring getVertexDisplayName(Vertex v) const;

  const Graph& getGraph() const { return adjacency_; }
  std::optional<Vertex> findVertex(const DKObject* object) const;
  bool hasEdge(const DKObject* source, const DKObject* target) const;
  std::size_t getVertexCount() const { return boost::num_vertices(adjacency_); }
  std::size_t getEdgeCount() const { return boost::num_edges(adjacency_); }

 private:
  template <class WalkedGraph>
  void walk(const WalkedGraph& walked, Vertex start, const DKObject* object,
            ArchitectureConnectivityGraph& sink);
  void addConnectionMapEdges();
  void addSignalLineEdges(const DKTopo& topology);

  dkGraph* graph_;
  Graph adjacency_;
  std::unordered_map<const DKObject*, Vertex> vertexByObject_;
  // Every vertex in the order it was added.
  std::vector<Vertex> insertionOrder_;
  std::unique_ptr<BlockConnectionMap> connections_;
};

}  // namespace dk::sysarch
