#pragma once

#include <cstdint>
#include <vector>

#include "dravnik/dk_enums.h"
#include "dravnik/dk_object.h"

class DKBlock;

// Kinds of port, as the 32-bit code a port answers. Indices count per kind.
enum dkPortKind : std::int32_t {
  DK_INPUT_PORT = 1,
  DK_OUTPUT_PORT = 2,
  DK_ENABLE_PORT = 3,
  DK_TRIGGER_PORT = 4,
  DK_STATE_PORT = 5,
  DK_LEFT_CONNECTION_PORT = 6,
  DK_RIGHT_CONNECTION_PORT = 7,
  DK_ACTION_PORT = 8,
  DK_RESET_PORT = 9,
};

enum SamplingMode_T : std::int32_t {
  DK_SAMPLING_MODE_INHERIT = -1,
  DK_SAMPLING_MODE_SAMPLE_BASED = 0,
  DK_SAMPLING_MODE_FRAME_BASED = 1,
};

// What compilation of the diagram settled for one port.
struct dkCompiledPortAttributes {
  // Id in the diagram's data type table; -1 is inherited.
  std::int32_t dataTypeId = 0;
  std::int32_t unitId = 0;
  // Id in the diagram's symbolic-dimensions table; 0 none, -1 inherited.
  std::int32_t symbolicDimsId = 0;
  std::vector<std::int32_t> dims{1};
  // Dynamic dimensions have no values of their own; `dims` is then ignored.
  bool dynamicDims = false;
  // Bits 15-16: bus type; bits 25-26: message mode; the rest is the tool's.
  std::uint32_t flags = 0;
  Dk_Complexity_T complexity = DK_COMPLEXITY_REAL;
  DimensionsMode_T dimensionsMode = DIMENSIONS_MODE_FIXED;
  SamplingMode_T samplingMode = DK_SAMPLING_MODE_SAMPLE_BASED;

  // Write the two-bit fields of `flags`; values above 3 are cut to two bits.
  void setBusType(std::int32_t busType);
  void setMessageMode(std::int32_t messageMode);
};

class dkPort final : public DKObject {
 public:
  using MessageMode = DkPortMessageMode;
  static constexpr unsigned kBusTypeShift = 15;
  static constexpr unsigned kMessageModeShift = 25;
  static constexpr std::uint32_t kTwoBitMask = 3;

  std::int32_t getObjectKind() const override { return DK_PORT_OBJECT; }

  std::int32_t getKind() const { return kind_; }
  // Position among the owner's ports of the same kind, from 0.
  std::uint32_t getIndex() const { return index_; }
  DKBlock* getGrOwnerBlock() const { return owner_; }

  std::int32_t getCompiledDataTypeId() const { return compiled_.dataTypeId; }
  std::int32_t getCompiledUnitId() const { return compiled_.unitId; }
  std::int32_t getCompiledSymbolicDimsId() const { return compiled_.symbolicDimsId; }
  const std::vector<std::int32_t>& getCompiledDims() const { return compiled_.dims; }
  bool hasDynamicDims() const { return compiled_.dynamicDims; }
  std::uint32_t getFlags() const { return compiled_.flags; }
  std::int32_t getBusType() const;
  std::int32_t getMessageMode() const;
  Dk_Complexity_T getCompComplexity() const { return compiled_.complexity; }
  const dkCompiledPortAttributes& getCompiledAttributes() const { return compiled_; }

  void setCompiledAttributes(const dkCompiledPortAttributes& attributes) { compiled_ = attributes; }

 private:
  friend class DKRootBlock;
  dkPort(DKBlock* owner, std::int32_t kind, std::uint32_t index);

  DKBlock* owner_;
  std::int32_t kind_;
  std::uint32_t index_;
  dkCompiledPortAttributes compiled_;
};

namespace DKGrUtil {
// The port of a handle; null when the handle names no live port.
dkPort* Handle2port(double handle);
}  // namespace DKGrUtil
