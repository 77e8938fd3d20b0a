/*
 * Checks that wide text written to uout arrives as UTF-8 in a capture or in a target stream, and
 * that the conversion functions replace malformed input. Captures nest by scope, while a target
 * set by hand has to be put back by hand.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "services/io/uout.h"

namespace {

using services::io::uout;

TEST(UoutTest, CapturesWideTextAsUtf8) {
  services::io::UoutCapture capture;
  uout << L"Gr\u00fc\u00dfe " << 42 << L" \u65e5\u672c \U0001F600" << std::endl;
  // The literal is split because a hex escape takes in every hex digit after it: the e would
  // otherwise join \x9f.
  EXPECT_EQ(capture.str(),
            "Gr\xc3\xbc\xc3\x9f"
            "e 42 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\n");
  EXPECT_EQ(capture.wstr(), L"Gr\u00fc\u00dfe 42 \u65e5\u672c \U0001F600\n");
  capture.clear();
  uout << L'x';
  EXPECT_EQ(capture.str(), "x");
}

TEST(UoutTest, NestedCapturesRestoreTheOuterOne) {
  services::io::UoutCapture outer;
  uout << L"a";
  {
    services::io::UoutCapture inner;
    uout << L"b";
    EXPECT_EQ(inner.str(), "b");
  }
  uout << L"c";
  EXPECT_EQ(outer.str(), "ac");
}

TEST(UoutTest, WritesToASetTarget) {
  std::ostringstream target;
  std::ostream* previous = services::io::setUoutTarget(&target);
  std::wostream& stream = uout;
  stream << L"\u00e9" << 1.5;
  // Put back before target goes out of scope, or uout would keep pointing at a dead stream.
  services::io::setUoutTarget(previous);
  EXPECT_EQ(target.str(),
            "\xc3\xa9"
            "1.5");
}

TEST(UoutTest, InvalidCodeUnitsBecomeReplacementCharacters) {
  services::io::UoutCapture capture;
  // A lone surrogate and a value above U+10FFFF; the latter needs a wchar_t wider than 16 bits.
  uout << std::wstring{static_cast<wchar_t>(0xD800), L'a', static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(capture.str(),
            "\xef\xbf\xbd"
            "a"
            "\xef\xbf\xbd");
}

struct Decoding {
  const char* utf8;
  const wchar_t* wide;
};

TEST(UoutTest, DecodingReplacesEachMalformedSequence) {
  const Decoding cases[] = {
      {"plain", L"plain"},
      {"\xc3\xa9", L"\u00e9"},
      {"\xc3", L"\ufffd"},              // cut short
      {"\x80z", L"\ufffdz"},            // lone continuation byte
      {"\xc0\xaf", L"\ufffd"},          // overlong
      {"\xed\xa0\x80", L"\ufffd"},      // surrogate
      {"\xf4\x90\x80\x80", L"\ufffd"},  // above U+10FFFF
      {"\xe6\x97\xa5q", L"\u65e5q"},
  };
  for (const Decoding& c : cases) {
    // One replacement stands for a whole malformed sequence, so the three bytes of the surrogate
    // case give one character.
    EXPECT_EQ(services::io::fromUtf8(c.utf8), c.wide) << c.utf8;
  }
  EXPECT_EQ(services::io::toUtf8(L"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
}

}  // namespace
