#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dravnik/dk_object.h"
#include "dravnik/dk_port.h"

class dkGraph;
class DKBlock;

// Block type codes the applications look at; any other code is a plain block.
enum DKBlockTypeCode : std::int32_t {
  DK_PLAIN_BLOCK = 0,
  DK_INPORT_BLOCK = 1,
  DK_OUTPORT_BLOCK = 2,
  // A block whose further connections (beyond its lines) the tool context reports.
  DK_LINKING_BLOCK = 56,
  DK_SUBSYSTEM_BLOCK = 131,
};

// What compilation settled per port index, asked of the block rather than the
// port. An index with no port of that direction answers "inherit".
class dkCompiledBlock {
 public:
  explicit dkCompiledBlock(const DKBlock* block) : block_(block) {}

  DimensionsMode_T getInputPortDimensionsMode(std::uint32_t index) const;
  DimensionsMode_T getOutputPortDimensionsMode(std::uint32_t index) const;
  SamplingMode_T getInputPortSamplingMode(std::uint32_t index) const;
  SamplingMode_T getOutputPortSamplingMode(std::uint32_t index) const;

 private:
  const DKBlock* block_;
};

// Name, type and ports of a block; DKBlock adds its place in the diagram.
class DKRootBlock : public DKObject {
 public:
  ~DKRootBlock() override;

  std::int32_t getObjectKind() const override { return DK_BLOCK_OBJECT; }

  std::int32_t getBlockType() const { return type_; }
  const std::wstring& getName() const { return name_; }
  // The name as drawn; the stand-in draws the name unchanged.
  const std::wstring& getGrName() const { return name_; }
  const std::wstring& getSID() const { return sid_; }

  // Data ports in port order.
  const std::vector<dkPort*>& getInputPorts() const { return inputs_; }
  const std::vector<dkPort*>& getOutputPorts() const { return outputs_; }
  const std::vector<dkPort*>& getLeftConnectionPorts() const { return leftConnections_; }
  const std::vector<dkPort*>& getRightConnectionPorts() const { return rightConnections_; }
  // Null when `index` is out of range.
  dkPort* getInputPort(std::uint32_t index) const;
  dkPort* getOutputPort(std::uint32_t index) const;

  std::uint32_t getGrNumDataInputPorts() const;
  std::uint32_t getGrNumDataOutputPorts() const;
  std::uint32_t getGrNumLeftConnectionPorts() const;
  std::uint32_t getGrNumRightConnectionPorts() const;

  // The special ports, each null when the block has none.
  dkPort* getGrStatePort() const { return state_; }
  dkPort* getGrEnablePort() const { return enable_; }
  dkPort* getGrTriggerPort() const { return trigger_; }
  dkPort* getGrActionPort() const { return action_; }
  dkPort* getGrResetPort() const { return reset_; }

  // Every port the block owns, in creation order.
  std::vector<dkPort*> getAllPorts() const;

 protected:
  DKRootBlock(std::wstring name, std::int32_t type, std::wstring sid);

  // Adds a port of `kind` with the next index of that kind. A special kind
  // (enable, trigger, state, action, reset) replaces no existing port: a
  // second one of a kind fails with std::logic_error.
  dkPort* addPort(std::int32_t kind);

 private:
  std::wstring name_;
  std::int32_t type_;
  std::wstring sid_;
  std::vector<std::unique_ptr<dkPort>> owned_;
  std::vector<dkPort*> inputs_;
  std::vector<dkPort*> outputs_;
  std::vector<dkPort*> leftConnections_;
  std::vector<dkPort*> rightConnections_;
  dkPort* state_ = nullptr;
  dkPort* enable_ = nullptr;
  dkPort* trigger_ = nullptr;
  dkPort* action_ = nullptr;
  dkPort* reset_ = nullptr;
};

class DKBlock final : public DKRootBlock {
 public:
  ~DKBlock() override;

  // The block of a handle; null when the handle names no live block.
  static DKBlock* Handle2Block(double handle);

  // The graph the block is drawn in.
  dkGraph* getGraph() const { return graph_; }
  // The graph inside a subsystem block; null for every other block.
  dkGraph* getSubsystemGraph() const { return child_.get(); }
  dkGraph* get_subsystem_graph_graphical_time() const { return child_.get(); }

  // Diagram name and the names of the enclosing subsystems and of the block,
  // joined by '/'. With `escapeSlashes` a '/' inside a name is doubled.
  std::wstring getFullPath(bool escapeSlashes) const;

  // For a block of type DK_LINKING_BLOCK: the blocks and ports it is further
  // connected to, which the tool context reports.
  const std::vector<DKObject*>& getLinkedObjects() const { return linked_; }

  const dkCompiledBlock& getCompiledBlock() const { return compiled_; }

 private:
  friend class DKDiagramBuilder;
  DKBlock(dkGraph* graph, std::wstring name, std::int32_t type, std::wstring sid);

  dkGraph* graph_;
  std::unique_ptr<dkGraph> child_;
  std::vector<DKObject*> linked_;
  dkCompiledBlock compiled_;
};
