#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravnik/dk_block.h"
#include "dravnik/dk_object.h"
#include "dravnik/dk_port.h"

class DKRootBD;

// The Inport and Outport blocks of a subsystem's inner graph by port index.
class GraphPortMap {
 public:
  // Null when the subsystem has no such block for `index`.
  DKBlock* getInportBlock(std::uint32_t index) const;
  DKBlock* getOutportBlock(std::uint32_t index) const;
  std::uint32_t getNumInportBlocks() const { return static_cast<std::uint32_t>(inports_.size()); }
  std::uint32_t getNumOutportBlocks() const { return static_cast<std::uint32_t>(outports_.size()); }

 private:
  friend class DKDiagramBuilder;
  std::vector<DKBlock*> inports_;
  std::vector<DKBlock*> outports_;
};

// A signal line drawn in one graph: from a source port to a destination port.
using dkLine = std::pair<dkPort*, dkPort*>;

// One level of a diagram: the top graph, or the inner graph of a subsystem.
class dkGraph final : public DKObject {
 public:
  ~dkGraph() override;

  std::int32_t getObjectKind() const override { return DK_GRAPH_OBJECT; }

  // The top graph of a diagram handle, or the inner graph of a subsystem
  // block's handle. Any other handle gives null, or with `strict` fails with
  // std::invalid_argument.
  static dkGraph* getGraphFromHandle(double handle, bool strict);

  DKRootBD* getBlockDiagram() const { return diagram_; }
  // The subsystem block whose inner graph this is; null for the top graph.
  DKBlock* getParentBlock() const { return parent_; }
  // The diagram name for the top graph, the subsystem name otherwise.
  const std::wstring& getName() const;

  // Blocks in the order they were added.
  const std::vector<DKBlock*>& getBlocks() const { return blocks_; }
  // The block of that name in this graph; null when there is none. Constant
  // time: names are unique in a graph and never change.
  DKBlock* findBlock(const std::wstring& name) const;
  const std::vector<dkLine>& getLines() const { return lines_; }
  const GraphPortMap& getPortMap() const { return portMap_; }

 private:
  friend class DKDiagramBuilder;
  friend class DKRootBD;
  dkGraph(DKRootBD* diagram, DKBlock* parent);

  DKRootBD* diagram_;
  DKBlock* parent_;
  std::vector<std::unique_ptr<DKBlock>> owned_;
  std::vector<DKBlock*> blocks_;
  std::unordered_map<std::wstring, DKBlock*> blocksByName_;
  std::vector<dkLine> lines_;
  GraphPortMap portMap_;
};

namespace dkgg {
// Iteration styles of blocksOf.
constexpr int kThisLevel = 1;  // every block of the graph once, in graph order
constexpr int kAllLevels = 2;  // the same, each subsystem followed by its contents

// Fails with std::invalid_argument for an unknown style or a null graph.
std::vector<DKBlock*> blocksOf(const dkGraph* graph, int style);
}  // namespace dkgg
