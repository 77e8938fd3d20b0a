/*
 * Implements a graph as a set of blocks with lines between them, where a subsystem block carries a
 * graph of its own. Lookups by name or index give null when nothing matches. Nested graphs are
 * reached through their blocks, which is how blocksOf lists several levels.
 */
#include "dravnik/dk_graph.h"

#include <stdexcept>

#include "dravnik/dk_root_bd.h"

namespace {

DKBlock* at(const std::vector<DKBlock*>& blocks, std::uint32_t index) {
  return index < blocks.size() ? blocks[index] : nullptr;
}

// Puts a block before the contents of its subsystem: blocks A and B, with X inside A, come out as
// A, X, B.
void collect(const dkGraph* graph, bool recursive, std::vector<DKBlock*>& out) {
  for (DKBlock* block : graph->getBlocks()) {
    out.push_back(block);
    if (recursive && block->getSubsystemGraph() != nullptr) {
      collect(block->getSubsystemGraph(), recursive, out);
    }
  }
}

}  // namespace

DKBlock* GraphPortMap::getInportBlock(std::uint32_t index) const { return at(inports_, index); }

DKBlock* GraphPortMap::getOutportBlock(std::uint32_t index) const { return at(outports_, index); }

dkGraph::dkGraph(DKRootBD* diagram, DKBlock* parent) : diagram_(diagram), parent_(parent) {}

dkGraph::~dkGraph() {
  // Lines point at ports of the blocks; drop them before the blocks go.
  lines_.clear();
  blocks_.clear();
  blocksByName_.clear();
  // Destroys the blocks; the containers cleared above hold only plain pointers to them.
  owned_.clear();
}

// A diagram's handle gives its top graph and a subsystem's handle its inner graph. Any other block
// counts as no match, which throws if strict and otherwise gives null.
dkGraph* dkGraph::getGraphFromHandle(double handle, bool strict) {
  if (DKRootBD* diagram = DKRootBD::Handle2BlockDiagram(handle)) return diagram->getTopGraph();
  if (DKBlock* block = DKBlock::Handle2Block(handle)) {
    if (block->getSubsystemGraph() != nullptr) return block->getSubsystemGraph();
  }
  if (strict) {
    throw std::invalid_argument("no block diagram or subsystem has the handle " +
                                std::to_string(handle));
  }
  return nullptr;
}

// An inner graph goes by the name of its subsystem block, the top graph by that of the diagram.
const std::wstring& dkGraph::getName() const {
  return parent_ != nullptr ? parent_->getName() : diagram_->getName();
}

DKBlock* dkGraph::findBlock(const std::wstring& name) const {
  auto it = blocksByName_.find(name);
  return it == blocksByName_.end() ? nullptr : it->second;
}

namespace dkgg {
std::vector<DKBlock*> blocksOf(const dkGraph* graph, int style) {
  if (graph == nullptr) throw std::invalid_argument("blocksOf: no graph");
  if (style != kThisLevel && style != kAllLevels) {
    throw std::invalid_argument("blocksOf: unknown iteration style " + std::to_string(style));
  }
  std::vector<DKBlock*> blocks;
  collect(graph, style == kAllLevels, blocks);
  return blocks;
}
}  // namespace dkgg
