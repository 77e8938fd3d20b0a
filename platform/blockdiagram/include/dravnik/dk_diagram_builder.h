#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravnik/dk_block.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_port.h"
#include "dravnik/dk_root_bd.h"

// Builds a diagram in code, the way the tool's editor would:
//
//   DKDiagramBuilder b(L"top");
//   DKBlock* a = b.addSubsystem(b.top(), L"A", {}, {L"y"});
//   DKBlock* g = b.addBlock(b.top(), L"Gain", DK_PLAIN_BLOCK, 1, 1);
//   b.connect(a->getOutputPort(0), g->getInputPort(0));
//   std::unique_ptr<DKRootBD> bd = b.finish();
//
// Every operation checks its arguments and fails with std::invalid_argument
// (null object, object of another diagram, block name taken in its graph,
// wrong port direction) without changing the diagram.
class DKDiagramBuilder {
 public:
  explicit DKDiagramBuilder(std::wstring diagramName);
  ~DKDiagramBuilder();

  DKRootBD* diagram() const { return diagram_.get(); }
  dkGraph* top() const;

  // A block with `inputs` data input and `outputs` data output ports. The SID
  // is the diagram name, ':' and a counter unless one is given.
  DKBlock* addBlock(dkGraph* graph, const std::wstring& name, std::int32_t type = DK_PLAIN_BLOCK,
                    std::uint32_t inputs = 0, std::uint32_t outputs = 0,
                    const std::wstring& sid = std::wstring());
  // A port of any kind with the next index of that kind. On a subsystem this
  // adds no inner Inport or Outport block.
  dkPort* addPort(DKBlock* block, std::int32_t kind);

  // A subsystem block (type 131) with an inner graph holding one Inport block
  // per name in `inports` and one Outport block per name in `outports`, each
  // standing for the subsystem port of the same index. Only these stand for
  // subsystem ports: a block of type DK_INPORT_BLOCK added with addBlock
  // stands for none.
  DKBlock* addSubsystem(dkGraph* graph, const std::wstring& name,
                        const std::vector<std::wstring>& inports,
                        const std::vector<std::wstring>& outports,
                        const std::wstring& sid = std::wstring());

  // A signal line in the graph of the two ports' blocks. The source must be an
  // output port, the destination an input port, both blocks in one graph.
  void connect(dkPort* source, dkPort* destination);
  // A further connection of a DK_LINKING_BLOCK block to a block or port of
  // its own graph.
  void link(DKBlock* linkingBlock, DKObject* target);

  void setCompiled(dkPort* port, const dkCompiledPortAttributes& attributes);
  void setFlags(std::uint32_t flags);

  // Hands the diagram over and gives it its application manager through the
  // registered factory, as the tool does when a diagram is opened. The
  // builder is empty afterwards.
  std::unique_ptr<DKRootBD> finish();

 private:
  DKRootBD& live() const;
  void checkOwned(const DKObject* object, const char* what) const;
  DKBlock* makeBlock(dkGraph* graph, const std::wstring& name, std::int32_t type,
                     const std::wstring& sid);

  std::unique_ptr<DKRootBD> diagram_;
  unsigned nextSid_ = 1;
};
