/*
 * Checks the UTF-8 codec from both ends: byte strings decoded at offset 0, then code points
 * appended and decoded back. A malformed sequence must give -1 together with the number of bytes
 * it spans.
 */
#include "services/io/utf8_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace utf8 = services::io::utf8;

struct DecodeCase {
  const char* name;
  std::string text;
  long value;
  std::size_t length;
};

TEST(Utf8Codec, DecodesOneSequenceAndSpansMalformedOnesWhole) {
  // E2 82 ends early and spans both bytes, but in E2 28 A1 the 0x28 cannot continue the sequence,
  // so only the lead is spanned.
  const DecodeCase cases[] = {
      {"ascii", "a", 'a', 1},
      {"two bytes", "\xC3\xA9", 0xE9, 2},
      {"four bytes", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"stray continuation", "\x80", -1, 1},
      {"invalid lead", "\xF8\x80", -1, 1},
      {"overlong", "\xC0\x80", -1, 2},
      {"truncated", "\xE2\x82", -1, 2},
      {"broken by a new lead", "\xE2\x28\xA1", -1, 1},
      {"surrogate", "\xED\xA0\x80", -1, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", -1, 4},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const utf8::Decoded d = utf8::decodeAt(c.text, 0);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.length, c.length);
  }
}

TEST(Utf8Codec, AppendWritesWhatDecodeReads) {
  for (char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    utf8::append(text, c);
    const utf8::Decoded d = utf8::decodeAt(text, 0);
    EXPECT_EQ(d.value, static_cast<long>(c));
    EXPECT_EQ(d.length, text.size());
  }
  // D800 is the first surrogate and 110000 lies one past the last code point.
  EXPECT_FALSE(utf8::isScalarValue(0xD800));
  EXPECT_FALSE(utf8::isScalarValue(0x110000));
  EXPECT_TRUE(utf8::isScalarValue(0xFFFD));
}

}  // namespace
