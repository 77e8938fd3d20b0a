#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravnik/dk_root_bd.h"

namespace dktopo {

// The containment tree of a diagram: the top graph is the root, a graph's
// children are its blocks, a subsystem block's only child is its inner graph.
class ArrangeableHierarchy {
 public:
  explicit ArrangeableHierarchy(const DKRootBD* diagram);

  const dkGraph* root() const { return root_; }
  const std::vector<const DKObject*>& children(const DKObject* vertex) const;
  // The subsystem block whose inner graph `graph` is; null for the top graph
  // and for a graph of another diagram.
  const DKBlock* parent(const dkGraph* graph) const;
  // The graph a block is drawn in; null for a block of another diagram.
  const dkGraph* parent(const DKBlock* block) const;

  // Pre-order walk from the root, keeping only vertices of `kind` (a
  // DKObjectKind), or every vertex when `kind` is 0.
  std::vector<const DKObject*> depthFirst(int kind = 0) const;

 private:
  const dkGraph* root_;
  std::unordered_map<const DKObject*, std::vector<const DKObject*>> children_;
  std::unordered_map<const DKObject*, const DKObject*> parents_;
};

}  // namespace dktopo

// The signal connectivity of a whole diagram, every level, as it stood when
// the topology was built.
class DKTopo {
 public:
  using Connection = std::pair<dkPort*, dkPort*>;

  explicit DKTopo(const DKRootBD* diagram);

  const DKRootBD* getBlockDiagram() const { return diagram_; }
  // Every signal line as (source port, destination port), graph by graph
  // from the top, lines in drawing order; a line drawn twice is listed twice.
  const std::vector<Connection>& getConnectivity() const { return connections_; }
  const dktopo::ArrangeableHierarchy& getHierarchy() const { return hierarchy_; }

 private:
  const DKRootBD* diagram_;
  std::vector<Connection> connections_;
  dktopo::ArrangeableHierarchy hierarchy_;
};

namespace dktopo {
// Fails with std::invalid_argument for a null diagram.
std::unique_ptr<DKTopo> buildTopologyFrom(const DKRootBD* diagram);
}  // namespace dktopo
