// Feeds arbitrary text to the Base64 decoder. Every buffer is allocated to
// its exact size so that the address sanitizer sees any access beyond it. The
// vector and the portable kernels must agree, decoding must never throw for
// malformed text, and whatever decodes must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base64_codec.h"
#include "connector/common/base64.h"

namespace {

namespace b64 = connector::common::base64_detail;
using connector::common::DataBuffer;

void require(bool condition) {
  if (!condition) std::abort();
}

std::unique_ptr<std::uint8_t[]> exactBuffer(std::size_t n) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n == 0 ? 1 : n]);
}

bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

DataBuffer exactDataBuffer(const std::uint8_t* bytes, std::size_t n) {
  DataBuffer buffer;
  if (n > 0) buffer.append(bytes, n);
  return buffer;
}

void checkDecoding(const std::uint8_t* text, std::size_t n) {
  const std::size_t room = b64::decodedSizeBound(n) + b64::kDecodeSlack;
  auto fast = exactBuffer(room);
  auto portable = exactBuffer(room);
  const std::ptrdiff_t fastLength = b64::decode(text, n, fast.get());
  const std::ptrdiff_t portableLength = b64::decodeScalar(text, n, portable.get());
  require(fastLength == portableLength);
  require(fastLength < 0 || static_cast<std::size_t>(fastLength) <= b64::decodedSizeBound(n));

  const DataBuffer decoded = connector::common::base64decode(exactDataBuffer(text, n));
  if (fastLength <= 0) {
    require(decoded.size == 0 && decoded.data == nullptr);
    return;
  }
  const auto length = static_cast<std::size_t>(fastLength);
  require(sameBytes(fast.get(), portable.get(), length));
  require(decoded.size == length && sameBytes(decoded.data, fast.get(), length));

  // Accepted text re-encodes to a text of the same length that decodes to the
  // same bytes (the unused low bits of the last quartet need not survive).
  const DataBuffer again = connector::common::base64encode(decoded);
  require(again.size == n);
  const DataBuffer twice = connector::common::base64decode(again);
  require(twice.size == length && sameBytes(twice.data, decoded.data, length));
}

void checkEncoding(const std::uint8_t* data, std::size_t n) {
  const std::size_t length = b64::encodedSize(n);
  auto fast = exactBuffer(length);
  auto portable = exactBuffer(length);
  b64::encode(data, n, fast.get());
  b64::encodeScalar(data, n, portable.get());
  require(sameBytes(fast.get(), portable.get(), length));
  auto back = exactBuffer(b64::decodedSizeBound(length) + b64::kDecodeSlack);
  require(b64::decode(fast.get(), length, back.get()) == static_cast<std::ptrdiff_t>(n));
  require(sameBytes(back.get(), data, n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkDecoding(data, size);
  checkEncoding(data, size);
  return 0;
}
