#pragma once

#include <cstddef>
#include <cstdint>

#include "dk/sysarch/topoweave_export.h"

class qxArray;

namespace dk::sysarch {

using BuiltinFunction = void (*)(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);

// The 32-byte record the environment reads by layout after loading a
// library of built-ins. This library has none: the function array is a
// single null entry and the count is 0.
struct BuiltinTableDescriptor {
  const BuiltinFunction* functions;
  std::uint32_t libraryConstant;
  std::uint32_t reserved;
  std::uint64_t timeStamp;  // build time, Unix seconds
  std::uint64_t count;
};
static_assert(sizeof(BuiltinTableDescriptor) == 32);
static_assert(offsetof(BuiltinTableDescriptor, libraryConstant) == 8);
static_assert(offsetof(BuiltinTableDescriptor, timeStamp) == 16);
static_assert(offsetof(BuiltinTableDescriptor, count) == 24);

// The value of BuiltinTableDescriptor::libraryConstant for this library.
inline constexpr std::uint32_t kTopoweaveLibraryConstant = 0x54575631;

}  // namespace dk::sysarch

extern "C" {
// Adds the interpreter package once; a later call does nothing. When adding
// fails the error propagates and a later call tries again.
TOPOWEAVE_API void OLInitialize_topoweave();
// Does nothing: the package stays with the class system.
TOPOWEAVE_API void OLTerminate_topoweave();
// The same static descriptor on every call.
TOPOWEAVE_API const dk::sysarch::BuiltinTableDescriptor* QueryOLFcnTable_topoweave();
}
