#pragma once

#include <cstddef>
#include <cstdint>

class qxArray;

// The protocol by which the environment calls the built-in functions of a
// library it loads: the library exports QueryOLFcnTable_<library> (plain C
// name, no arguments), which returns the address of a static descriptor.
// The environment reads the descriptor by layout and knows the built-ins by
// their position in the function array.

// A built-in: number of outputs requested, output slots (store a result in
// slot 0; the environment owns it afterwards), number of inputs, inputs.
using BuiltinFunction = void (*)(int outputCount, qxArray* outputs[], int inputCount,
                                 const qxArray* inputs[]);

// 32 bytes, little-endian, natural alignment. The function array holds
// `count` built-ins followed by a null entry.
struct BuiltinTableDescriptor {
  const BuiltinFunction* functions;
  std::uint32_t libraryConstant;
  std::uint32_t reserved;
  std::uint64_t timeStamp;  // build time of the library, Unix seconds
  std::uint64_t count;
};

static_assert(sizeof(BuiltinTableDescriptor) == 32);
static_assert(offsetof(BuiltinTableDescriptor, functions) == 0);
static_assert(offsetof(BuiltinTableDescriptor, libraryConstant) == 8);
static_assert(offsetof(BuiltinTableDescriptor, reserved) == 12);
static_assert(offsetof(BuiltinTableDescriptor, timeStamp) == 16);
static_assert(offsetof(BuiltinTableDescriptor, count) == 24);

using BuiltinTableQuery = const BuiltinTableDescriptor* (*)();
