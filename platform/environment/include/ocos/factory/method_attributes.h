#pragma once

#include <cstdint>

namespace ocos::factory {

// Attributes of methods and functions, combined as bits.
enum MethodAttributes : std::uint32_t {
  DefaultMethodAttributes = 0,
  // The method takes the object as its first input; consumed while the
  // factory builds the method's signature.
  ForceMembership = 1u << 0,
  Static = 1u << 1,
  Hidden = 1u << 2,
  Indestructable = 1u << 3,
};

constexpr MethodAttributes operator|(MethodAttributes a, MethodAttributes b) {
  return static_cast<MethodAttributes>(static_cast<std::uint32_t>(a) |
                                       static_cast<std::uint32_t>(b));
}

struct PropertyAttributes {
  bool hidden = false;
};

}  // namespace ocos::factory
