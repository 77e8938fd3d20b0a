/*
 * Encodes code points as UTF-8 and decodes them one at a time, reporting the bytes used so that a
 * caller can step through a text.
 */
#include "services/io/utf8_codec.h"

namespace services::io::utf8 {

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 becomes 0xC3 0xA9: the upper bits are 3 and the low six are 0x29.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The index must lie inside the text. At least one byte is always taken, even on failure, so a
// decoding loop moves forward.
Decoded decodeAt(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t c;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    return {-1, 1};
  }
  std::size_t taken = 1;
  // Stops before a byte that is not a continuation, leaving it for the next call: 0xC3 followed by
  // '(' fails with one byte taken.
  while (taken < length && i + taken < text.size() &&
         (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
    ++taken;
  }
  // The minimum rejects overlong forms, such as 0xC0 0x80, which yields 0.
  const bool ok = taken == length && c >= minimum && isScalarValue(c);
  return {ok ? static_cast<long>(c) : -1, taken};
}

}  // namespace services::io::utf8
