#pragma once

// The component connectivity graph of one diagram level, which the tracer fills
// and from which the architecture model is derived. One thread at a time; the
// level and its blocks belong to the diagram, and the graph must not outlive
// them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/uuid/uuid.hpp>

#include "dk/sysarch/topoweave_export.h"

class DKBlock;
class dkGraph;
class dkPort;

namespace dk::sysarchModel::arch {
class SystemModel;
}

namespace dk::sysarch {

namespace design {
class ComponentInterfaceMgr;
}

struct ComponentVertex {
  double blockHandle = 0;
  boost::uuids::uuid id{};
};

struct ComponentEdge {
  // 0: a signal edge.
  std::int32_t kind = 0;
  boost::uuids::uuid id{};
};

// Which components (subsystem blocks) of one level send signals to which: a
// vertex per component, an edge per traced signal path, each edge carrying
// the two end ports and every port on the path. Filled by the connectivity
// tracer; derives the architecture model and prints statistics.
class TOPOWEAVE_API ArchitectureConnectivityGraph {
 public:
  struct TOPOWEAVE_API EdgeInfo {
    virtual ~EdgeInfo();
    virtual int getKind() const = 0;
    // One line on the environment's text output stream.
    virtual void print() const = 0;
    virtual std::wstring getName() const = 0;
  };

  using Graph = boost::adjacency_list<boost::vecS, boost::hash_setS, boost::directedS,
                                      ComponentVertex, ComponentEdge>;
  using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
  using Edge = boost::graph_traits<Graph>::edge_descriptor;
  using BlockPair = std::pair<const DKBlock*, const DKBlock*>;

  // An empty graph over `level` (not owned); a null level fails with
  // std::invalid_argument.
  explicit ArchitectureConnectivityGraph(dkGraph* level);
  ~ArchitectureConnectivityGraph();

  ArchitectureConnectivityGraph(const ArchitectureConnectivityGraph&) = delete;
  ArchitectureConnectivityGraph& operator=(const ArchitectureConnectivityGraph&) = delete;

  // A new vertex for every subsystem block of the level. A block that had a
  // vertex keeps the old one in the graph; the lookup points at the new one.
  void populateComponentVertices();
  // The subsystem blocks of the level, in the tool's block order.
  std::vector<DKBlock*> collectComponentBlocks() const;

  // One more edge from the owner of `source` to the owner of `destination`;
  // a repeated report adds a parallel edge. Both owners must have vertices:
  // otherwise std::out_of_range "invalid unordered_map<K, T> key" and nothing
  // changes.
  void addSignalEdge(const dkPort* source, const dkPort* destination,
                     const std::vector<const dkPort*>& path);

  // Builds into `systemModel` one component with a "_P" (action 1) and an
  // "_R" (action 0) atomic port per vertex, and one signal connection per
  // ordered pair of components with traced paths. Traced end ports bring
  // their design ports and signal elements along where the diagram's
  // component-interface manager modelled them; a component without an
  // interface, or a port without a design port, simply lacks those parts.
  void deriveArchitecture(dk::sysarchModel::arch::SystemModel& systemModel);

  // Statistics on standard output; in detail mode the edges of each
  // component go to the environment's text output stream.
  void print() const;
  void setShowDetail(bool showDetail) { showDetail_ = showDetail; }

  const Graph& getGraph() const { return adjacency_; }
  std::size_t getComponentCount() const { return boost::num_vertices(adjacency_); }
  std::size_t getEdgeCount() const { return boost::num_edges(adjacency_); }
  // Null when `e` has no record.
  const EdgeInfo* getEdgeInfo(Edge e) const;
  // The (source block, destination block) pairs with edges, in map order.
  std::vector<BlockPair> getBlockPairs() const;
  // The edges of one pair in the order they were added; empty for none.
  std::vector<Edge> getEdges(const DKBlock* source, const DKBlock* destination) const;

 private:
  struct BlockPairHash {
    std::size_t operator()(const BlockPair& pair) const noexcept;
  };
  struct EdgeHash {
    std::size_t operator()(const Edge& e) const noexcept;
  };
  // Design port -> the signal element made for it, across derivations.
  struct ElementsByDesignPort;
  // Block -> the component derived for it, for one derivation.
  struct DerivedComponents;

  void printSummary() const;
  void printDetail() const;
  void connectComponents(dk::sysarchModel::arch::SystemModel& systemModel, const BlockPair& blocks,
                         const std::vector<Edge>& edges, const DerivedComponents& components,
                         const design::ComponentInterfaceMgr* mgr);

  dkGraph* graph_;
  Graph adjacency_;
  std::unordered_map<const DKBlock*, Vertex> vertexByBlock_;
  std::unordered_map<Edge, std::unique_ptr<EdgeInfo>, EdgeHash> edgeInfo_;
  std::unordered_map<BlockPair, std::vector<Edge>, BlockPairHash> edgesByBlockPair_;
  bool showDetail_ = false;
  std::unique_ptr<ElementsByDesignPort> elementByDesignPort_;
};

// A traced path between two components, by port handles.
class TOPOWEAVE_API SignalEdgeInfo : public ArchitectureConnectivityGraph::EdgeInfo {
 public:
  SignalEdgeInfo(const dkPort* source, const dkPort* destination,
                 const std::vector<const dkPort*>& path);

  int getKind() const override { return 0; }
  // "Src: <port> Dst: <port> Ports: <port>, <port>, ..."
  void print() const override;
  std::wstring getName() const override { return L"Signal Edge"; }
  std::wstring describe() const;

  double srcPort;
  double dstPort;
  std::vector<double> ports;
};

}  // namespace dk::sysarch
