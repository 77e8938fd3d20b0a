#pragma once

// The entry points by which the environment loads this library by name:
// initialise, terminate and the built-in table. The environment calls them from
// one thread at a time.

#include <cstdint>

#include "dk/sysarch/topoweave_export.h"
#include "ostrel/builtin_table.h"

namespace dk::sysarch {

// The value of BuiltinTableDescriptor::libraryConstant for this library.
inline constexpr std::uint32_t kTopoweaveLibraryConstant = 0x54575631;

}  // namespace dk::sysarch

extern "C" {
// Adds the interpreter package once; a later call does nothing. When adding
// fails the error propagates and a later call tries again.
TOPOWEAVE_API void OLInitialize_topoweave();
// Does nothing: the package stays with the class system.
TOPOWEAVE_API void OLTerminate_topoweave();
// The same static descriptor on every call: no built-ins (a function array
// holding only the null end, count 0).
TOPOWEAVE_API const BuiltinTableDescriptor* QueryOLFcnTable_topoweave();
}
