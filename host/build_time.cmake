# Writes the header that gives the library's build time, in Unix seconds.
# Run as a build step: cmake -DOUTPUT=<header> -P build_time.cmake
string(TIMESTAMP now "%s" UTC)
file(WRITE "${OUTPUT}" "// Generated at build time; do not edit.
#pragma once
#include <cstdint>
namespace quillmere {
inline constexpr std::uint64_t kBuildTime = ${now}u;
}
")
