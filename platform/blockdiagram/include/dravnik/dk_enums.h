#pragma once

#include <cstdint>

// Port attribute enumerations of the block-diagram tool. They live in their own
// header so that the architecture meta-model can store them without pulling in
// the tool's graph classes. Values are those the tool packs into a port's flags
// word and compiled attributes.

// Bits 15-16 of a port's flags word. A port on a virtual bus (2) carries no
// dimensions of its own: its descriptor inherits them.
enum BusType_T : std::int32_t {
  BUS_TYPE_NONE = 0,
  BUS_TYPE_INHERIT = 1,
  BUS_TYPE_VIRTUAL = 2,
  BUS_TYPE_NONVIRTUAL = 3,
};

enum Dk_Complexity_T : std::int32_t {
  DK_COMPLEXITY_AUTO = -1,
  DK_COMPLEXITY_REAL = 0,
  DK_COMPLEXITY_COMPLEX = 1,
};

enum DimensionsMode_T : std::int32_t {
  DIMENSIONS_MODE_INHERIT = -1,
  DIMENSIONS_MODE_FIXED = 0,
  DIMENSIONS_MODE_VARIABLE = 1,
};

// Bits 25-26 of a port's flags word. The tool's port class exposes this type as
// dkPort::MessageMode (a member alias of this enumeration).
enum DkPortMessageMode : std::int32_t {
  DK_MESSAGE_MODE_SIGNAL = 0,
  DK_MESSAGE_MODE_MESSAGE = 1,
  DK_MESSAGE_MODE_RESERVED_2 = 2,
  DK_MESSAGE_MODE_RESERVED_3 = 3,
};
