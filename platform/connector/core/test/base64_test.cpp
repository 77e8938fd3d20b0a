#include "connector/common/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base64_codec.h"

namespace connector::common {
namespace {

std::string encodeText(const std::string& plain) {
  return base64encode(DataBuffer(plain)).toString();
}
std::string decodeText(const std::string& text) {
  return base64decode(DataBuffer(text)).toString();
}

struct Vector {
  const char* plain;
  const char* encoded;
};

TEST(Base64Test, MatchesRfc4648Vectors) {
  const Vector vectors[] = {{"", ""},
                            {"f", "Zg=="},
                            {"fo", "Zm8="},
                            {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (const Vector& v : vectors) {
    EXPECT_EQ(encodeText(v.plain), v.encoded) << v.plain;
    EXPECT_EQ(decodeText(v.encoded), v.plain) << v.encoded;
  }
}

TEST(Base64Test, UsesTheStandardAlphabetForTheHighIndices) {
  EXPECT_EQ(encodeText("\xfb\xff\xbf"), "+/+/");
  EXPECT_EQ(decodeText("+/+/"), "\xfb\xff\xbf");
}

TEST(Base64Test, EncodedBufferHoldsExactlyTheText) {
  DataBuffer encoded = base64encode(DataBuffer(std::string("foob")));
  EXPECT_EQ(encoded.size, 8u);
  DataBuffer empty = base64encode(DataBuffer());
  EXPECT_EQ(empty.size, 0u);
}

std::string randomBytes(std::mt19937& random, std::size_t n) {
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(Base64Test, RoundTripsEveryLengthUpTo64) {
  std::mt19937 random(7);
  for (std::size_t n = 0; n <= 64; ++n) {
    const std::string plain = randomBytes(random, n);
    const std::string encoded = encodeText(plain);
    ASSERT_EQ(encoded.size(), (n + 2) / 3 * 4) << n;
    EXPECT_EQ(decodeText(encoded), plain) << n;
  }
}

// Long inputs exercise the vector kernels; the scalar kernels must agree.
TEST(Base64Test, VectorAndScalarKernelsAgreeOnLargeRandomData) {
  std::mt19937 random(11);
  for (std::size_t n : {100u, 1000u, 4099u, 65536u, 100003u}) {
    const std::string plain = randomBytes(random, n);
    const auto* in = reinterpret_cast<const std::uint8_t*>(plain.data());
    std::vector<std::uint8_t> fast(base64_detail::encodedSize(n));
    std::vector<std::uint8_t> scalar(fast.size());
    base64_detail::encode(in, n, fast.data());
    base64_detail::encodeScalar(in, n, scalar.data());
    ASSERT_EQ(fast, scalar) << n;

    std::vector<std::uint8_t> back(base64_detail::decodedSizeBound(fast.size()) +
                                   base64_detail::kDecodeSlack);
    ASSERT_EQ(base64_detail::decode(fast.data(), fast.size(), back.data()),
              static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(std::string(back.begin(), back.begin() + n), plain);
    ASSERT_EQ(base64_detail::decodeScalar(fast.data(), fast.size(), back.data()),
              static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(std::string(back.begin(), back.begin() + n), plain);
  }
}

TEST(Base64Test, MalformedTextDecodesToAnEmptyBuffer) {
  const char* malformed[] = {
      "Zg",        // truncated: no padding
      "Zm9",       // truncated quartet
      "Zm9vY",     // one character too many
      "Zg=",       // padding short
      "Z===",      // too much padding
      "====",      // padding only
      "Zg==Zm9v",  // padding before the end
      "Zm=v",      // padding inside the quartet
      "Zm9v\n",    // line break
      "Zm 9v",     // blank
      "Zm9*",      // character outside the alphabet
      "Zm9-",      // URL-safe alphabet
      "Zm9_",
      "\x80Zm9",  // high byte
  };
  for (const char* text : malformed) {
    DataBuffer decoded = base64decode(DataBuffer(std::string(text)));
    EXPECT_EQ(decoded.size, 0u) << text;
    EXPECT_EQ(decoded.data, nullptr) << text;
  }
}

// A bad character anywhere in a long text is found, whichever kernel covers
// its position.
TEST(Base64Test, BadCharacterAnywhereInALongTextIsMalformed) {
  std::mt19937 random(3);
  const std::string encoded = encodeText(randomBytes(random, 300));
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    std::string broken = encoded;
    broken[i] = '.';
    EXPECT_EQ(base64decode(DataBuffer(broken)).size, 0u) << i;
  }
}

// The decoder must not read past the text; the checks of the sanitizer
// builds catch a read beyond this exactly sized heap block.
TEST(Base64Test, DecodesFromAnExactlySizedBlock) {
  for (std::size_t n = 4; n <= 96; n += 4) {
    std::vector<std::uint8_t> text(n, 'A');
    std::vector<std::uint8_t> out(base64_detail::decodedSizeBound(n) + base64_detail::kDecodeSlack);
    EXPECT_EQ(base64_detail::decode(text.data(), text.size(), out.data()),
              static_cast<std::ptrdiff_t>(n / 4 * 3));
  }
}

}  // namespace
}  // namespace connector::common
