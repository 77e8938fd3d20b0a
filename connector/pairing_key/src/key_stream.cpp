#include "key_stream.h"

#include <algorithm>
#include <cstring>

namespace connector::pairing_key::detail {
namespace {

using Lane = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kLane = sizeof(Lane);
using WideLane = std::uint8_t __attribute__((vector_size(32)));
constexpr std::size_t kWideLane = sizeof(WideLane);
constexpr std::size_t kMaxKeyLength = 64;

// XORs n bytes, n a multiple of kLane, with a stream block of the same size.
void xorLanes(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* stream,
              std::size_t n) {
  for (std::size_t i = 0; i < n; i += kLane) {
    Lane a, k;
    std::memcpy(&a, in + i, kLane);
    std::memcpy(&k, stream + i, kLane);
    a ^= k;
    std::memcpy(out + i, &a, kLane);
  }
}

// The same for n a multiple of kWideLane, on processors with 32-byte lanes.
__attribute__((target("avx2"))) void xorWideLanes(const std::uint8_t* in, std::uint8_t* out,
                                                  const std::uint8_t* stream, std::size_t n) {
  for (std::size_t i = 0; i < n; i += kWideLane) {
    WideLane a, k;
    std::memcpy(&a, in + i, kWideLane);
    std::memcpy(&k, stream + i, kWideLane);
    a ^= k;
    std::memcpy(out + i, &a, kWideLane);
  }
}

using XorBlocks = void (*)(const std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t);

// Chosen on first use rather than during static initialisation, which may
// already seal.
XorBlocks xorBlocks() {
  static const XorBlocks chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? xorWideLanes : xorLanes;
  }();
  return chosen;
}

// Fills stream[0, n) with the key repeated from the given phase on.
void fillStream(const std::string& key, std::size_t phase, std::uint8_t* stream, std::size_t n) {
  const std::size_t length = key.size();
  const std::size_t p = phase % length;
  const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
  std::size_t filled = std::min(n, length - p);
  std::memcpy(stream, k + p, filled);
  if (filled < n) {
    const std::size_t rest = std::min(n - filled, p);
    std::memcpy(stream + filled, k, rest);
    filled += rest;
  }
  // From here on the filled part is a whole number of keys: double it.
  while (filled < n) {
    const std::size_t more = std::min(filled, n - filled);
    std::memcpy(stream + filled, stream, more);
    filled += more;
  }
}

}  // namespace

void xorKeyStream(const std::string& key, std::size_t phase, const std::uint8_t* in,
                  std::uint8_t* out, std::size_t n) {
  // One block repeats the key kWideLane times, so it is a whole number of
  // keys and of either kind of lane and the stream restarts at the same phase
  // every block. Shorter data needs only its own length of stream.
  const std::size_t block = key.size() * kWideLane;
  alignas(kWideLane) std::uint8_t stream[kMaxKeyLength * kWideLane];
  if (key.size() > kMaxKeyLength) {
    // Keys this long never seal; they reach here only through xorWithKey,
    // whose keys are not length-checked, and must not outgrow the stream block.
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
    std::size_t at = phase % key.size();
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = in[i] ^ k[at];
      if (++at == key.size()) at = 0;
    }
    return;
  }
  fillStream(key, phase, stream, std::min(n, block));
  std::size_t done = 0;
  const XorBlocks xorBlock = xorBlocks();
  for (; done + block <= n; done += block) xorBlock(in + done, out + done, stream, block);
  const std::size_t tail = n - done;
  const std::size_t tailLanes = tail / kLane * kLane;
  xorLanes(in + done, out + done, stream, tailLanes);
  for (std::size_t i = tailLanes; i < tail; ++i) out[done + i] = in[done + i] ^ stream[i];
}

}  // namespace connector::pairing_key::detail
