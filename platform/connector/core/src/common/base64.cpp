#include "connector/common/base64.h"

#include <cstring>

#include "base64_codec.h"

namespace connector::common {

DataBuffer base64encode(const DataBuffer& data) {
  DataBuffer text;
  if (data.size == 0) return text;
  const std::size_t length = base64_detail::encodedSize(data.size);
  text.reserve(length);
  base64_detail::encode(data.data, data.size, text.getData());
  text.size = length;
  return text;
}

DataBuffer base64decode(const DataBuffer& text) {
  DataBuffer data;
  if (text.size == 0) return data;
  data.reserve(base64_detail::decodedSizeBound(text.size) + base64_detail::kDecodeSlack);
  const std::ptrdiff_t length = base64_detail::decode(text.data, text.size, data.getData());
  if (length <= 0) return DataBuffer();
  data.size = static_cast<std::size_t>(length);
  return data;
}

namespace {

// The decoding kernels store whole registers past their last byte. The
// closing characters therefore go through a local block with that slack,
// and the bytes they decode to are room enough for the slack of the kernel
// that writes everything before them straight to the caller's memory.
constexpr std::size_t kClosingChars = (base64_detail::kDecodeSlack + 4) / 3 * 4;
static_assert(kClosingChars / 4 * 3 - 2 >= base64_detail::kDecodeSlack);

}  // namespace

std::size_t base64encodedSize(std::size_t n) { return base64_detail::encodedSize(n); }

std::size_t base64decodedSize(const std::uint8_t* text, std::size_t n) {
  std::size_t size = base64_detail::decodedSizeBound(n);
  if (n == 0 || n % 4 != 0) return size;
  if (text[n - 1] == '=') size -= text[n - 2] == '=' ? 2 : 1;
  return size;
}

std::size_t base64encodeInto(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  base64_detail::encode(in, n, out);
  return base64_detail::encodedSize(n);
}

std::ptrdiff_t base64decodeInto(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n % 4 != 0) return -1;
  const std::size_t front = n > kClosingChars ? n - kClosingChars : 0;
  std::size_t written = 0;
  if (front > 0) {
    // Padding at the end of the front part is padding before the end.
    const auto expected = static_cast<std::ptrdiff_t>(base64_detail::decodedSizeBound(front));
    if (base64_detail::decode(in, front, out) != expected) return -1;
    written = static_cast<std::size_t>(expected);
  }
  std::uint8_t closing[kClosingChars / 4 * 3 + base64_detail::kDecodeSlack];
  const std::ptrdiff_t last = base64_detail::decode(in + front, n - front, closing);
  if (last < 0) return -1;
  if (last > 0) std::memcpy(out + written, closing, static_cast<std::size_t>(last));
  return static_cast<std::ptrdiff_t>(written) + last;
}

}  // namespace connector::common
