#pragma once

#include <cstdint>

#include "kf/zero/meta/class.h"

namespace dk::sysarchModel {

// 128-bit checksum of a block or type: four 32-bit words.
using Checksum = kf::zero::meta::Checksum128;

}  // namespace dk::sysarchModel

namespace dk::sysarchModel::arch {

// Role of a block port. Values other than the named ones may be stored; the
// application compares actions by value.
enum class PortAction : std::int32_t {
  Required = 0,
  Provided = 1,
};

// Interpreter class of the enumeration.
inline constexpr const char* kPortActionClassName = "dk.sysarchModel.arch.PortAction";

}  // namespace dk::sysarchModel::arch

namespace dk::sysarchModel::design {

enum class PortType : std::int32_t {
  Input = 0,
  Output = 1,
  Control = 2,
  LeftConnection = 3,
  RightConnection = 4,
};

enum class ControlPortType : std::int32_t {
  Enable = 0,
  Trigger = 1,
  Action = 2,
  Reset = 3,
};

enum class TriggerType : std::int32_t {
  Rising = 0,
  Falling = 1,
  Either = 2,
  FunctionCall = 3,
  None = 4,
};

}  // namespace dk::sysarchModel::design
