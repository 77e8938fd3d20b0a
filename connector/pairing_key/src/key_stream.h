#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace connector::pairing_key::detail {

// Writes out[i] = in[i] ^ key[(phase + i) % key.size()] for i < n. in and
// out may be the same block (in place) but must not otherwise overlap. The
// key must not be empty.
void xorKeyStream(const std::string& key, std::size_t phase, const std::uint8_t* in,
                  std::uint8_t* out, std::size_t n);

}  // namespace connector::pairing_key::detail
