/*
 * Builds a diagram step by step and then gives it away. Each adding call first checks that the
 * graph, block or port it was handed lies in the diagram under construction, and then writes
 * straight into the private lists of the graph or block. Graphs own their blocks, so the raw
 * pointers returned here stay valid only as long as the diagram does. Once finish has moved the
 * diagram out, further calls that need it throw std::logic_error through live.
 */
#include "dravnik/dk_diagram_builder.h"

#include <stdexcept>

#include "services/io/uout.h"

namespace {

// A graph counts as lying in itself, so one check serves graphs, blocks and ports alike. Other
// kinds give null, which checkOwned turns into an error.
const dkGraph* graphOf(const DKObject* object) {
  switch (object->getObjectKind()) {
    case DK_GRAPH_OBJECT:
      return static_cast<const dkGraph*>(object);
    case DK_BLOCK_OBJECT:
      return static_cast<const DKBlock*>(object)->getGraph();
    case DK_PORT_OBJECT:
      return static_cast<const dkPort*>(object)->getGrOwnerBlock()->getGraph();
    default:
      return nullptr;
  }
}

std::string narrow(const std::wstring& text) { return services::io::toUtf8(text); }

}  // namespace

DKDiagramBuilder::DKDiagramBuilder(std::wstring diagramName)
    : diagram_(std::make_unique<DKRootBD>(std::move(diagramName))) {}

DKDiagramBuilder::~DKDiagramBuilder() = default;

DKRootBD& DKDiagramBuilder::live() const {
  if (!diagram_) throw std::logic_error("DKDiagramBuilder: the diagram was already handed over");
  return *diagram_;
}

dkGraph* DKDiagramBuilder::top() const { return live().getTopGraph(); }

// Compares diagrams by address, so a second diagram of the same name is still foreign. The errors
// are std::invalid_argument, a kind of std::logic_error, which lets a caller catch them together
// with the one from live.
void DKDiagramBuilder::checkOwned(const DKObject* object, const char* what) const {
  if (object == nullptr) throw std::invalid_argument(std::string("no ") + what);
  const dkGraph* graph = graphOf(object);
  if (graph == nullptr || graph->getBlockDiagram() != &live()) {
    throw std::invalid_argument(std::string("the ") + what + " belongs to another diagram");
  }
}

DKBlock* DKDiagramBuilder::makeBlock(dkGraph* graph, const std::wstring& name, std::int32_t type,
                                     const std::wstring& sid) {
  checkOwned(graph, "graph");
  if (name.empty()) throw std::invalid_argument("a block needs a name");
  if (graph->findBlock(name) != nullptr) {
    throw std::invalid_argument("the graph already has a block named " + narrow(name));
  }
  // A block without a sid gets one from the diagram name and a running number: in a diagram named
  // m with nextSid_ at 7 it becomes m:7, and the next one m:8. A given sid leaves the counter
  // alone.
  const std::wstring blockSid =
      sid.empty() ? live().getName() + L":" + std::to_wstring(nextSid_++) : sid;
  auto block = std::unique_ptr<DKBlock>(new DKBlock(graph, name, type, blockSid));
  DKBlock* raw = block.get();
  // owned_ keeps the block alive, blocks_ keeps the order of creation and blocksByName_ serves
  // findBlock. A new block must enter all three, or iteration and lookup would disagree.
  graph->owned_.push_back(std::move(block));
  graph->blocks_.push_back(raw);
  graph->blocksByName_.emplace(name, raw);
  return raw;
}

DKBlock* DKDiagramBuilder::addBlock(dkGraph* graph, const std::wstring& name, std::int32_t type,
                                    std::uint32_t inputs, std::uint32_t outputs,
                                    const std::wstring& sid) {
  DKBlock* block = makeBlock(graph, name, type, sid);
  for (std::uint32_t i = 0; i < inputs; ++i) block->addPort(DK_INPUT_PORT);
  for (std::uint32_t i = 0; i < outputs; ++i) block->addPort(DK_OUTPUT_PORT);
  return block;
}

dkPort* DKDiagramBuilder::addPort(DKBlock* block, std::int32_t kind) {
  checkOwned(block, "block");
  return block->addPort(kind);
}

DKBlock* DKDiagramBuilder::addSubsystem(dkGraph* graph, const std::wstring& name,
                                        const std::vector<std::wstring>& inports,
                                        const std::vector<std::wstring>& outports,
                                        const std::wstring& sid) {
  checkOwned(graph, "graph");
  std::vector<std::wstring> inner(inports);
  inner.insert(inner.end(), outports.begin(), outports.end());
  // Inports and outports share one inner graph, so their names must differ across both lists.
  // Checking before makeBlock means a bad name leaves no half-built subsystem in the graph.
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i].empty()) throw std::invalid_argument("an Inport or Outport block needs a name");
    for (std::size_t j = 0; j < i; ++j) {
      if (inner[i] == inner[j]) {
        throw std::invalid_argument("two blocks inside " + narrow(name) + " are named " +
                                    narrow(inner[i]));
      }
    }
  }
  DKBlock* subsystem = makeBlock(graph, name, DK_SUBSYSTEM_BLOCK, sid);
  subsystem->child_.reset(new dkGraph(&live(), subsystem));
  dkGraph* child = subsystem->child_.get();
  // The outer port and the entry in inports_ are added in the same turn, so input port i of the
  // subsystem matches inports_[i]. With inports a and b, port 1 leads to block b, whose single
  // output feeds the inside. The outports below mirror this with one input each.
  for (const std::wstring& inportName : inports) {
    subsystem->addPort(DK_INPUT_PORT);
    DKBlock* inport = addBlock(child, inportName, DK_INPORT_BLOCK, 0, 1);
    child->portMap_.inports_.push_back(inport);
  }
  for (const std::wstring& outportName : outports) {
    subsystem->addPort(DK_OUTPUT_PORT);
    DKBlock* outport = addBlock(child, outportName, DK_OUTPORT_BLOCK, 1, 0);
    child->portMap_.outports_.push_back(outport);
  }
  return subsystem;
}

void DKDiagramBuilder::connect(dkPort* source, dkPort* destination) {
  checkOwned(source, "source port");
  checkOwned(destination, "destination port");
  if (source->getKind() != DK_OUTPUT_PORT) {
    throw std::invalid_argument("a line starts at an output port");
  }
  if (destination->getKind() != DK_INPUT_PORT) {
    throw std::invalid_argument("a line ends at an input port");
  }
  dkGraph* graph = source->getGrOwnerBlock()->getGraph();
  if (destination->getGrOwnerBlock()->getGraph() != graph) {
    throw std::invalid_argument("a line joins two blocks of one graph");
  }
  graph->lines_.emplace_back(source, destination);
}

void DKDiagramBuilder::link(DKBlock* linkingBlock, DKObject* target) {
  checkOwned(linkingBlock, "linking block");
  checkOwned(target, "link target");
  if (linkingBlock->getBlockType() != DK_LINKING_BLOCK) {
    throw std::invalid_argument("only a block of type 56 has further connections");
  }
  const int kind = target->getObjectKind();
  // A graph is a valid object for checkOwned, so it has to be turned away here by its kind.
  if ((kind != DK_BLOCK_OBJECT && kind != DK_PORT_OBJECT) ||
      graphOf(target) != linkingBlock->getGraph()) {
    throw std::invalid_argument("a link goes to a block or port of the same graph");
  }
  linkingBlock->linked_.push_back(target);
}

void DKDiagramBuilder::setCompiled(dkPort* port, const dkCompiledPortAttributes& attributes) {
  checkOwned(port, "port");
  port->setCompiledAttributes(attributes);
}

void DKDiagramBuilder::setFlags(std::uint32_t flags) { live().setFlags(flags); }

std::unique_ptr<DKRootBD> DKDiagramBuilder::finish() {
  // Called only for its check: a second finish throws here instead of going on with a null
  // pointer.
  live();
  std::unique_ptr<DKRootBD> diagram = std::move(diagram_);
  diagram->installAppMgr(nullptr);
  return diagram;
}
