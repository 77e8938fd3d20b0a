#pragma once

#include <cstddef>
#include <cstdint>

// Raw Base64 kernels behind connector::common::base64encode/base64decode,
// kept apart from DataBuffer so they can be tested and measured on their own.
namespace connector::common::base64_detail {

constexpr std::size_t encodedSize(std::size_t n) { return (n + 2) / 3 * 4; }

// Bytes a caller must allocate beyond decodedSizeBound for decode(): the
// vector kernels store whole registers past the last decoded byte.
constexpr std::size_t kDecodeSlack = 32;

constexpr std::size_t decodedSizeBound(std::size_t n) { return n / 4 * 3; }

// Writes exactly encodedSize(n) bytes to out.
void encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Strict RFC 4648 decoding: standard alphabet, length a multiple of 4, '='
// only as the last one or two characters, no white space. Returns the number
// of bytes written, or -1 for malformed text. out must hold
// decodedSizeBound(n) + kDecodeSlack bytes. Never reads outside [in, in + n).
std::ptrdiff_t decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// The portable kernels alone, for tests that must cover both paths.
void encodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out);
std::ptrdiff_t decodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

}  // namespace connector::common::base64_detail
