#pragma once

// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates (U+D800 to
// U+DFFF), nothing past U+10FFFF, no sequence cut short.

#include <cstddef>
#include <string_view>

namespace connector::http::detail {

// The length of the UTF-8 sequence that starts at `at` (before `end`), or 0
// when none does.
inline std::size_t utf8SequenceAt(const char* at, const char* end) {
  const auto lead = static_cast<unsigned char>(*at);
  if (lead < 0x80) return 1;
  std::size_t length;
  // The range of the second byte, which is where overlong forms, surrogates
  // and code points past U+10FFFF show.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - at) < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(at[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

inline bool isUtf8(std::string_view text) {
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at != end;) {
    const std::size_t length = utf8SequenceAt(at, end);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace connector::http::detail
