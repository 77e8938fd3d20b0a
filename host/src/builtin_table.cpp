// The descriptor the environment reads right after loading the library. Its
// time stamp is written when the library is built: this file is compiled
// again whenever any other part of the library is.

#include "ostrel/builtin_table.h"
#include "builtins.h"
#include "quillmere_build_time.h"

namespace quillmere {
namespace {

// Stored, never read by the library; the environment reads it ("QLMR").
constexpr std::uint32_t kLibraryConstant = 0x514C4D52u;

constexpr BuiltinTableDescriptor kDescriptor{kBuiltins, kLibraryConstant, 0, kBuildTime,
                                             kBuiltinCount};

}  // namespace
}  // namespace quillmere

extern "C" __attribute__((visibility("default"))) const BuiltinTableDescriptor*
QueryOLFcnTable_quillmere() {
  return &quillmere::kDescriptor;
}
