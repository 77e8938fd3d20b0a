#pragma once

// The literal way of tracing a level that the resolver's reports must equal:
// for every component, take the input edges of all other components out of
// the block graph, trace, and put them back. Shared by the resolver tests and
// the connectivity benchmark, which compares its cost.

#include <utility>
#include <vector>

#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/block_connectivity_graph.h"
#include "dravnik/dk_block.h"

namespace dk::sysarch::reference {

inline void populateByCuttingEdges(BlockConnectivityGraph& blockGraph,
                                   ArchitectureConnectivityGraph& componentGraph) {
  componentGraph.populateComponentVertices();
  std::vector<DKBlock*> components = componentGraph.collectComponentBlocks();
  for (DKBlock* traced : components) {
    std::vector<std::pair<dkPort*, DKBlock*>> removed;
    for (DKBlock* other : components) {
      if (other == traced) continue;
      for (dkPort* port : other->getInputPorts()) {
        removed.emplace_back(port, other);
        blockGraph.removeEdge(port, other);
      }
    }
    blockGraph.trace(traced, componentGraph);
    for (const auto& [port, block] : removed) blockGraph.addEdge(port, block);
  }
}

}  // namespace dk::sysarch::reference
