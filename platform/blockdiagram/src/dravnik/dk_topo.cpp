/*
 * Takes a snapshot of a diagram as a tree in which graphs and blocks alternate, and gathers the
 * lines of all its graphs. The tree is two maps, to children and to parents, keyed by object
 * address. It does not follow later edits, and the diagram must outlive it.
 */
#include "dravnik/dk_topo.h"

#include <stdexcept>

namespace dktopo {
namespace {

const std::vector<const DKObject*>& noChildren() {
  // One shared empty list lets children return a reference for a vertex without an entry.
  static const std::vector<const DKObject*> none;
  return none;
}

}  // namespace

ArrangeableHierarchy::ArrangeableHierarchy(const DKRootBD* diagram)
    : root_(diagram->getTopGraph()) {
  std::vector<const dkGraph*> pending{root_};
  while (!pending.empty()) {
    const dkGraph* graph = pending.back();
    pending.pop_back();
    // Gives an empty graph its entry too. The reference stays in use while children_[block]
    // inserts below, so the map must keep references valid on insertion, as the standard maps do.
    auto& blocks = children_[graph];
    for (const DKBlock* block : graph->getBlocks()) {
      blocks.push_back(block);
      parents_[block] = graph;
      if (const dkGraph* inner = block->getSubsystemGraph()) {
        children_[block].push_back(inner);
        parents_[inner] = block;
        pending.push_back(inner);
      }
    }
  }
}

const std::vector<const DKObject*>& ArrangeableHierarchy::children(const DKObject* vertex) const {
  auto it = children_.find(vertex);
  return it == children_.end() ? noChildren() : it->second;
}

const DKBlock* ArrangeableHierarchy::parent(const dkGraph* graph) const {
  auto it = parents_.find(graph);
  // The cast holds because the constructor records only blocks as parents of graphs. The top graph
  // has no entry and so gives null.
  return it == parents_.end() ? nullptr : static_cast<const DKBlock*>(it->second);
}

const dkGraph* ArrangeableHierarchy::parent(const DKBlock* block) const {
  auto it = parents_.find(block);
  return it == parents_.end() ? nullptr : static_cast<const dkGraph*>(it->second);
}

std::vector<const DKObject*> ArrangeableHierarchy::depthFirst(int kind) const {
  std::vector<const DKObject*> out;
  std::vector<const DKObject*> pending{root_};
  while (!pending.empty()) {
    const DKObject* vertex = pending.back();
    pending.pop_back();
    // Kind 0 takes every vertex. A vertex of another kind is left out of the result, but its
    // children are still visited.
    if (kind == 0 || vertex->getObjectKind() == kind) out.push_back(vertex);
    const auto& kids = children(vertex);
    // Pushed in reverse because the stack pops from the end: children a, b go in as b, a, and a
    // with everything under it comes out before b.
    pending.insert(pending.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

std::unique_ptr<DKTopo> buildTopologyFrom(const DKRootBD* diagram) {
  // Must come first, since the DKTopo constructor uses the diagram at once.
  if (diagram == nullptr) throw std::invalid_argument("buildTopologyFrom: no block diagram");
  return std::make_unique<DKTopo>(diagram);
}

}  // namespace dktopo

DKTopo::DKTopo(const DKRootBD* diagram) : diagram_(diagram), hierarchy_(diagram) {
  // Lines end up grouped by graph, an outer graph's before those of the graphs inside it.
  for (const DKObject* vertex : hierarchy_.depthFirst(DK_GRAPH_OBJECT)) {
    const auto* graph = static_cast<const dkGraph*>(vertex);
    connections_.insert(connections_.end(), graph->getLines().begin(), graph->getLines().end());
  }
}
