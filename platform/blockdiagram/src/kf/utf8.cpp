/*
 * Checks UTF-8 and converts it to and from wide strings, one code point at a time on top of a
 * shared codec. A negative decoded value marks malformed input, which makes the check return false
 * and the conversion throw.
 */
#include "utf8.h"

#include "kf/zero/exception.h"
#include "services/io/utf8_codec.h"

namespace kf::zero::detail {

namespace utf8 = services::io::utf8;

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decodeAt(text, i);
    if (d.value < 0) return false;
    i += d.length;
  }
  return true;
}

std::wstring utf8ToWide(std::string_view text) {
  std::wstring out;
  // A code point takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded d = utf8::decodeAt(text, i);
    if (d.value < 0) throw Exception("text is not valid UTF-8");
    out.push_back(static_cast<wchar_t>(d.value));
    i += d.length;
  }
  return out;
}

std::string wideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    // Each wchar_t is taken as a whole code point; surrogate halves are rejected, not paired.
    const auto c = static_cast<char32_t>(wc);
    if (!utf8::isScalarValue(c)) throw Exception("text holds a character that has no UTF-8 form");
    utf8::append(out, c);
  }
  return out;
}

}  // namespace kf::zero::detail
