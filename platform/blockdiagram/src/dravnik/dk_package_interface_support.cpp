/*
 * Works out which blocks of a diagram count as components, how they nest, and three checksums for
 * each: content, interface and parameters. Eligibility comes from a per-block override or else
 * from the block type, and revision counters let a caller force a checksum to change.
 * collectComponentBlocks ties this together in one walk over all levels of the diagram. The
 * completion, trigger and function-collecting methods only forward to callbacks.
 */
#include "dravnik/dk_package_interface_support.h"

#include "dravnik/dk_block.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_types_text.h"

namespace {

// The order of these adds is part of the checksum, so moving or inserting a field changes the
// interface checksum of each block with ports.
void addPort(dkChecksumBuilder& b, const dkPort* port) {
  const dkCompiledPortAttributes& a = port->getCompiledAttributes();
  b.add(port->getKind()).add(std::int64_t{port->getIndex()});
  b.add(a.dataTypeId).add(a.unitId).add(a.symbolicDimsId).add(a.dynamicDims ? 1 : 0);
  // The count goes in before the dimensions so that the list cannot run into the fields after it:
  // dims {2, 3} enter as 2, 2, 3.
  b.add(static_cast<std::int64_t>(a.dims.size()));
  for (std::int32_t d : a.dims) b.add(d);
  b.add(std::int64_t{a.flags}).add(a.complexity).add(a.dimensionsMode).add(a.samplingMode);
}

// The nearest block above `block` that is eligible, or null.
const DKBlock* enclosingComponent(const dkComponentInterfaceSupport& support,
                                  const DKBlock* block) {
  // The walk starts at the parent, so a block is never its own enclosing component, and ineligible
  // blocks on the way are passed over.
  for (const DKBlock* up = block->getGraph()->getParentBlock(); up != nullptr;
       up = up->getGraph()->getParentBlock()) {
    if (support.isEligibleForInterface(up)) return up;
  }
  return nullptr;
}

}  // namespace

void dkComponentInterfaceSupport::installApplicationManager(const kf::zero::Model& model) const {
  diagram_->installAppMgr(&model);
}

bool dkComponentInterfaceSupport::isEligibleForInterface(const DKBlock* block) const {
  if (block == nullptr) return false;
  // An explicit entry wins over the block type in both directions: it can shut out a subsystem or
  // let in another kind of block.
  auto it = eligible_.find(block);
  if (it != eligible_.end()) return it->second;
  return block->getBlockType() == DK_SUBSYSTEM_BLOCK;
}

void dkComponentInterfaceSupport::setEligible(const DKBlock* block, bool eligible) {
  eligible_[block] = eligible;
}

std::uint64_t dkComponentInterfaceSupport::revision(const DKBlock* block, ChecksumKind kind) const {
  // Looks up without inserting, so an untouched block reads as revision 0.
  auto it = revisions_.find(block);
  return it == revisions_.end() ? 0 : it->second[kind];
}

// Raising a counter changes the matching checksum the next time computeChecksums runs, even if
// nothing else it reads has changed.
void dkComponentInterfaceSupport::touch(const DKBlock* block, ChecksumKind kind) {
  ++revisions_[block][kind];
}

dkInterfaceChecksumRecords dkComponentInterfaceSupport::computeChecksums(
    const DKBlock* block) const {
  dkInterfaceChecksumRecords records;
  // The path feeds only the content checksum; in the other two records it is just part of the
  // label, so a move or rename leaves the interface value alone.
  const std::string path = ConvertUStringToStdString(block->getFullPath(false));

  dkChecksumBuilder content;
  content.add(path).add(block->getBlockType());
  if (const dkGraph* inner = block->getSubsystemGraph()) {
    // Only direct children count, by name and type, and lines only by number. A deeper change, or
    // a line rerouted with the total unchanged, shows here only through touch with kContent.
    for (const DKBlock* b : inner->getBlocks())
      content.add(ConvertUStringToStdString(b->getName())).add(b->getBlockType());
    content.add(static_cast<std::int64_t>(inner->getLines().size()));
  }
  content.add(static_cast<std::int64_t>(revision(block, kContent)));
  records.content = {content.value(), "content of " + path};

  dkChecksumBuilder ports;
  for (const dkPort* p : block->getAllPorts()) addPort(ports, p);
  ports.add(static_cast<std::int64_t>(revision(block, kInterface)));
  records.interface = {ports.value(), "interface of " + path};

  dkChecksumBuilder parameters;
  parameters.add(ConvertUStringToStdString(block->getSID()));
  parameters.add(static_cast<std::int64_t>(revision(block, kParameter)));
  records.parameter = {parameters.value(), "parameters of " + path};
  return records;
}

bool dkComponentInterfaceSupport::isFunction(const DKBlock* block) const {
  return functions_.count(block) != 0;
}

void dkComponentInterfaceSupport::setFunction(const DKBlock* block, bool function) {
  if (function)
    functions_.insert(block);
  else
    functions_.erase(block);
}

void dkComponentInterfaceSupport::collectComponentBlocks(dkComponentBlockSet& blocks,
                                                         dkInterfaceChecksumMap& checksums,
                                                         dkComponentHierarchy& hierarchy) const {
  // Fills the three outputs without clearing them first, so the caller should pass empty ones for
  // a fresh result.
  for (const DKBlock* block : dkgg::blocksOf(diagram_->getTopGraph(), dkgg::kAllLevels)) {
    if (!isEligibleForInterface(block)) continue;
    blocks.insert(block);
    dkInterfaceChecksumRecords r = computeChecksums(block);
    checksums[block] = dkInterfaceChecksums(r.content.value, r.interface.value, r.parameter.value);
    const DKBlock* parent = enclosingComponent(*this, block);
    // Indexing creates the entry if needed, so it makes no difference whether parent or child is
    // visited first. With subsystems A/B/C and B set ineligible, C gets A as parent and A lists C;
    // a component with nothing eligible above it gets null.
    hierarchy[block].first = parent;
    if (parent != nullptr) hierarchy[parent].second.push_back(block);
  }
}

void dkComponentInterfaceSupport::completeInterface(const DKBlock* block,
                                                    const kf::zero::Element& interface) const {
  // An unset callback makes this a no-op, as in the three methods below.
  if (completeInterface_) completeInterface_(block, interface);
}

void dkComponentInterfaceSupport::completeFunctionInterface(
    const DKBlock* block, const kf::zero::Element& interface) const {
  if (completeFunction_) completeFunction_(block, interface);
}

void dkComponentInterfaceSupport::setTriggerType(const DKBlock* block,
                                                 const kf::zero::Element& controlPort) const {
  if (setTrigger_) setTrigger_(block, controlPort);
}

void dkComponentInterfaceSupport::collectFunctions(kf::zero::Model& model) const {
  if (collector_) collector_(model, diagram_);
}
