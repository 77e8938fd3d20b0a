/*
 * Implements the blocks of a diagram: creating and looking up their ports, resolving handles to
 * blocks and building path names. Ports come into being in addPort; the block owns them in one
 * list, while the per-kind lists and single-port slots hold raw pointers to the same objects. The
 * compiled view reads port attributes through the block's own lookups on each call.
 */
#include "dravnik/dk_block.h"

#include <stdexcept>

#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"

namespace {

std::uint32_t count(const std::vector<dkPort*>& ports) {
  return static_cast<std::uint32_t>(ports.size());
}

// An index equal to the port count or beyond gives null, so callers must test the result.
dkPort* at(const std::vector<dkPort*>& ports, std::uint32_t index) {
  return index < ports.size() ? ports[index] : nullptr;
}

// Doubles each slash, so a/b becomes a//b and a single slash can serve as the path separator.
std::wstring escaped(const std::wstring& name, bool escapeSlashes) {
  if (!escapeSlashes) return name;
  std::wstring out;
  for (wchar_t c : name) {
    out.push_back(c);
    if (c == L'/') out.push_back(c);
  }
  return out;
}

}  // namespace

// A missing port reads as inherit, so the result alone does not tell an absent port from one whose
// mode is inherit.
DimensionsMode_T dkCompiledBlock::getInputPortDimensionsMode(std::uint32_t index) const {
  const dkPort* port = block_->getInputPort(index);
  return port ? port->getCompiledAttributes().dimensionsMode : DIMENSIONS_MODE_INHERIT;
}

DimensionsMode_T dkCompiledBlock::getOutputPortDimensionsMode(std::uint32_t index) const {
  const dkPort* port = block_->getOutputPort(index);
  return port ? port->getCompiledAttributes().dimensionsMode : DIMENSIONS_MODE_INHERIT;
}

SamplingMode_T dkCompiledBlock::getInputPortSamplingMode(std::uint32_t index) const {
  const dkPort* port = block_->getInputPort(index);
  return port ? port->getCompiledAttributes().samplingMode : DK_SAMPLING_MODE_INHERIT;
}

SamplingMode_T dkCompiledBlock::getOutputPortSamplingMode(std::uint32_t index) const {
  const dkPort* port = block_->getOutputPort(index);
  return port ? port->getCompiledAttributes().samplingMode : DK_SAMPLING_MODE_INHERIT;
}

DKRootBlock::DKRootBlock(std::wstring name, std::int32_t type, std::wstring sid)
    : name_(std::move(name)), type_(type), sid_(std::move(sid)) {}

DKRootBlock::~DKRootBlock() = default;

dkPort* DKRootBlock::getInputPort(std::uint32_t index) const { return at(inputs_, index); }

dkPort* DKRootBlock::getOutputPort(std::uint32_t index) const { return at(outputs_, index); }

// Enable, trigger, action and reset ports sit in their own slots and are not counted here.
std::uint32_t DKRootBlock::getGrNumDataInputPorts() const { return count(inputs_); }
std::uint32_t DKRootBlock::getGrNumDataOutputPorts() const { return count(outputs_); }
std::uint32_t DKRootBlock::getGrNumLeftConnectionPorts() const { return count(leftConnections_); }
std::uint32_t DKRootBlock::getGrNumRightConnectionPorts() const { return count(rightConnections_); }

// Gives ports of all kinds in order of creation, not grouped by kind. The block keeps ownership.
std::vector<dkPort*> DKRootBlock::getAllPorts() const {
  std::vector<dkPort*> all;
  all.reserve(owned_.size());
  for (const auto& port : owned_) all.push_back(port.get());
  return all;
}

dkPort* DKRootBlock::addPort(std::int32_t kind) {
  // After the switch exactly one of these is set: list for kinds that may repeat, special for
  // kinds a block has at most once.
  std::vector<dkPort*>* list = nullptr;
  dkPort** special = nullptr;
  switch (kind) {
    case DK_INPUT_PORT:
      list = &inputs_;
      break;
    case DK_OUTPUT_PORT:
      list = &outputs_;
      break;
    case DK_LEFT_CONNECTION_PORT:
      list = &leftConnections_;
      break;
    case DK_RIGHT_CONNECTION_PORT:
      list = &rightConnections_;
      break;
    case DK_STATE_PORT:
      special = &state_;
      break;
    case DK_ENABLE_PORT:
      special = &enable_;
      break;
    case DK_TRIGGER_PORT:
      special = &trigger_;
      break;
    case DK_ACTION_PORT:
      special = &action_;
      break;
    case DK_RESET_PORT:
      special = &reset_;
      break;
    default:
      throw std::invalid_argument("unknown port kind " + std::to_string(kind));
  }
  // Checked before the port is built, so a refused call leaves the block unchanged.
  if (special != nullptr && *special != nullptr) {
    throw std::logic_error("block already has a port of kind " + std::to_string(kind));
  }
  // Numbered within its kind from 0: with two inputs present, the next one gets index 2.
  const std::uint32_t index = list != nullptr ? count(*list) : 0;
  // The owner is always a DKBlock: DKRootBlock is constructed only as its base.
  auto port = std::unique_ptr<dkPort>(new dkPort(static_cast<DKBlock*>(this), kind, index));
  dkPort* raw = port.get();
  owned_.push_back(std::move(port));
  if (list != nullptr) list->push_back(raw);
  if (special != nullptr) *special = raw;
  return raw;
}

DKBlock::DKBlock(dkGraph* graph, std::wstring name, std::int32_t type, std::wstring sid)
    : DKRootBlock(std::move(name), type, std::move(sid)), graph_(graph), compiled_(this) {}

DKBlock::~DKBlock() = default;

DKBlock* DKBlock::Handle2Block(double handle) {
  DKObject* object = DKGraphicalClasses::DKBlockDiagramAPI::Utility::Handle2DravnikObject(handle);
  // The kind check is what makes the downcast valid; an object of another kind gives null, like a
  // handle that resolves to nothing.
  if (object == nullptr || object->getObjectKind() != DK_BLOCK_OBJECT) return nullptr;
  return static_cast<DKBlock*>(object);
}

// Built from the inside out by prepending parents. For block a/b in parent S of diagram m,
// escaping gives a//b, then S/a//b, then m/S/a//b. Without escaping the result is m/S/a/b, which
// could equally mean a block b inside a. The block must have a graph.
std::wstring DKBlock::getFullPath(bool escapeSlashes) const {
  std::wstring path = escaped(getName(), escapeSlashes);
  for (const DKBlock* up = graph_->getParentBlock(); up != nullptr;
       up = up->getGraph()->getParentBlock()) {
    path = escaped(up->getName(), escapeSlashes) + L"/" + path;
  }
  return escaped(graph_->getBlockDiagram()->getName(), escapeSlashes) + L"/" + path;
}
