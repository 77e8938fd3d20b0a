#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_topo.h"

namespace DkGrClasses {

// Blocks of a level mapped to the objects the tool reports as connected to them.
using BlockConnectionLists = std::unordered_map<const DKBlock*, std::vector<const DKObject*>>;

// The tool's engine context: questions about a diagram that are answered from
// more than one object.
class DKContext {
 public:
  // The Inport (Outport) block inside `subsystem` that stands for its input
  // (output) port `index`; null when there is none or `subsystem` has no
  // inner graph.
  DKBlock* getInportBlock(const DKBlock* subsystem, std::uint32_t index) const;
  DKBlock* getOutportBlock(const DKBlock* subsystem, std::uint32_t index) const;
  // The inner block of a subsystem's port: the Outport block for an output
  // port, the Inport block for a port of any other kind.
  DKBlock* getPortBlock(const dkPort* subsystemPort) const;

  // Replaces the list of every block of `lists` that lies in `graph` and has
  // type DK_LINKING_BLOCK by the objects it is linked to; other entries keep
  // their lists.
  void fillBlockConnections(const dkGraph* graph, BlockConnectionLists& lists) const;

  std::unique_ptr<DKTopo> getTopology(const DKRootBD* diagram) const;
};

DKContext& GetDKContext();

}  // namespace DkGrClasses
