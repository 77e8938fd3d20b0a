/*
 * Converts between UTF-16 and UTF-8 by going through single code points. Malformed input becomes
 * U+FFFD, except that a strict converter throws on a surrogate without its partner.
 */
#include "fl/i18n.h"

#include <stdexcept>

namespace fl::i18n {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Splits the code point into groups of six bits behind a lead byte that tells the length: U+20AC
// becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600, whose upper and lower ten bits give the pair D83D DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

converter<char, wchar_t>::converter(const std::string& encoding, bool strict)
    : encoding_(encoding), strict_(strict) {
  // The name is compared exactly, so "utf-8" is refused too.
  if (encoding != "UTF-8") throw std::invalid_argument("Unsupported encoding: " + encoding);
}

std::string converter<char, wchar_t>::to_bytes(const std::u16string& text) const {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The extra
      // increment skips the second unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      if (strict_) throw std::range_error("Invalid UTF-16 text.");
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

converter<char, wchar_t> codecvt_ustring_to_string(const std::string& encoding, bool strict) {
  return converter<char, wchar_t>(encoding, strict);
}

std::u16string utf8_to_utf16(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte's high bits give the length; 0 marks a continuation byte or another byte that
    // cannot start a sequence.
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    // Checked before the loop, which would otherwise read past the end of a truncated sequence.
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Smallest code point allowed for each length, used as the index. C0 80 decodes to 0, below
    // 0x80, and is rejected as overlong.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) {
      valid = false;
    }
    if (!valid) {
      appendUtf16(out, kReplacement);
      // Moves on by one byte only, so a valid character right after a bad lead byte is kept. A
      // truncated E2 82 therefore gives two replacement characters.
      ++i;
      continue;
    }
    appendUtf16(out, c);
    i += length;
  }
  return out;
}

}  // namespace fl::i18n
