/*
 * Answers structural questions about a block diagram: which inner block stands behind a
 * subsystem's port, what a linking block is joined to, and what topology a diagram has. The port
 * lookups go through the port map of the subsystem's inner graph and give null when there is no
 * subsystem or no inner graph. Callers share the one context that GetDKContext makes on its first
 * call.
 */
#include "dravnik/dk_context.h"

namespace DkGrClasses {

DKBlock* DKContext::getInportBlock(const DKBlock* subsystem, std::uint32_t index) const {
  if (subsystem == nullptr || subsystem->getSubsystemGraph() == nullptr) return nullptr;
  return subsystem->getSubsystemGraph()->getPortMap().getInportBlock(index);
}

DKBlock* DKContext::getOutportBlock(const DKBlock* subsystem, std::uint32_t index) const {
  if (subsystem == nullptr || subsystem->getSubsystemGraph() == nullptr) return nullptr;
  return subsystem->getSubsystemGraph()->getPortMap().getOutportBlock(index);
}

DKBlock* DKContext::getPortBlock(const dkPort* subsystemPort) const {
  if (subsystemPort == nullptr) return nullptr;
  const DKBlock* owner = subsystemPort->getGrOwnerBlock();
  return subsystemPort->getKind() == DK_OUTPUT_PORT
             ? getOutportBlock(owner, subsystemPort->getIndex())
             : getInportBlock(owner, subsystemPort->getIndex());
}

// The caller picks the blocks by filling in the keys beforehand; entries for null blocks, other
// graphs or other block types keep the lists they came with.
void DKContext::fillBlockConnections(const dkGraph* graph, BlockConnectionLists& lists) const {
  for (auto& [block, objects] : lists) {
    if (block == nullptr || block->getGraph() != graph) continue;
    if (block->getBlockType() != DK_LINKING_BLOCK) continue;
    objects.assign(block->getLinkedObjects().begin(), block->getLinkedObjects().end());
  }
}

std::unique_ptr<DKTopo> DKContext::getTopology(const DKRootBD* diagram) const {
  return dktopo::buildTopologyFrom(diagram);
}

DKContext& GetDKContext() {
  static DKContext context;
  return context;
}

}  // namespace DkGrClasses
