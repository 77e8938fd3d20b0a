#pragma once

#include <vector>

#include <boost/graph/depth_first_search.hpp>

#include "dk/sysarch/block_connectivity_graph.h"

namespace dk::sysarch {

// Depth-first visitor over a block connectivity graph (or a filtered view of
// it) that starts at one component and reports to the component connectivity
// graph every path that ends at a port of another subsystem.
//
// The source of a report is the traced block's port on the current path, i.e.
// the port through which the path left the traced block; a path that loops
// back into the traced block does not make one of its input ports the
// source. When the traced object is not a block, or the current path holds
// no port of it, nothing is reported.
//
// BlockConnectivityGraph::trace and ::traceToNextComponents run it; its
// members are instantiated there, for the graph and for the view of it that
// stops at other components. Private to the library, as its definitions are.
template <class WalkedGraph>
class ConnectivityTracer : public boost::default_dfs_visitor {
 public:
  using Vertex = BlockConnectivityGraph::Vertex;

  ConnectivityTracer(const BlockConnectivityGraph& graph, ArchitectureConnectivityGraph& sink,
                     const DKObject* start);

  void discover_vertex(Vertex u, const WalkedGraph& walked);
  void finish_vertex(Vertex u, const WalkedGraph& walked);

 private:
  const dkPort* findSourcePortOnPath() const;

  const BlockConnectivityGraph* graph_;
  ArchitectureConnectivityGraph* sink_;
  const DKBlock* tracedBlock_;
  const dkPort* destinationPort_ = nullptr;
  std::vector<const dkPort*> path_;
};

}  // namespace dk::sysarch
