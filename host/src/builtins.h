#pragma once

// The built-in functions of the library, in the order the environment knows
// them by, for the table that hands them out.

#include <cstdint>

#include "ostrel/builtin_table.h"

namespace quillmere {

inline constexpr std::uint64_t kBuiltinCount = 23;

// The built-ins by index, then a null entry.
extern const BuiltinFunction kBuiltins[kBuiltinCount + 1];

}  // namespace quillmere
