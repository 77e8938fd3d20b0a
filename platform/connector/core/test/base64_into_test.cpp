#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "connector/common/base64.h"

namespace connector::common {
namespace {

// Bytes past the room a call is given; none of them may change.
constexpr std::size_t kGuard = 48;
constexpr std::uint8_t kGuardByte = 0xA5;

std::vector<std::uint8_t> randomBytes(std::mt19937& random, std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<std::uint8_t> bytesOf(const DataBuffer& buffer) {
  return std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size);
}

bool guardIntact(const std::vector<std::uint8_t>& block, std::size_t used) {
  for (std::size_t i = used; i < block.size(); ++i) {
    if (block[i] != kGuardByte) return false;
  }
  return true;
}

std::vector<std::size_t> lengths() {
  std::vector<std::size_t> all;
  for (std::size_t n = 0; n <= 70; ++n) all.push_back(n);
  for (std::size_t n : {1000u, 4099u, 65536u, 100003u, (1u << 20) + 1}) all.push_back(n);
  return all;
}

TEST(Base64IntoTest, EncodesLikeTheBufferApiAndWritesOnlyTheText) {
  std::mt19937 random(5);
  for (std::size_t n : lengths()) {
    const std::vector<std::uint8_t> plain = randomBytes(random, n);
    DataBuffer data;
    data.append(plain.data(), plain.size());
    const std::vector<std::uint8_t> expected = bytesOf(base64encode(data));
    ASSERT_EQ(base64encodedSize(n), expected.size()) << n;
    std::vector<std::uint8_t> out(expected.size() + kGuard, kGuardByte);
    ASSERT_EQ(base64encodeInto(plain.data(), n, out.data()), expected.size()) << n;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << n;
    EXPECT_TRUE(guardIntact(out, expected.size())) << n;
  }
}

TEST(Base64IntoTest, DecodesLikeTheBufferApiAndWritesOnlyTheBytes) {
  std::mt19937 random(9);
  for (std::size_t n : lengths()) {
    const std::vector<std::uint8_t> plain = randomBytes(random, n);
    DataBuffer data;
    data.append(plain.data(), plain.size());
    const DataBuffer text = base64encode(data);
    // An exactly sized block, so that the sanitizer builds catch any read
    // beyond the text.
    const std::vector<std::uint8_t> exact(text.data, text.data + text.size);
    ASSERT_EQ(base64decodedSize(exact.data(), exact.size()), n) << n;
    std::vector<std::uint8_t> out(n + kGuard, kGuardByte);
    ASSERT_EQ(base64decodeInto(exact.data(), exact.size(), out.data()),
              static_cast<std::ptrdiff_t>(n))
        << n;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin())) << n;
    EXPECT_TRUE(guardIntact(out, n)) << n;
    EXPECT_EQ(bytesOf(base64decode(text)), plain) << n;
  }
}

// Malformed text is reported, as the buffer API reports it by an empty
// result, and the bytes written stay within the room a well-formed text of
// that length and ending would need.
void expectMalformed(const std::string& text) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t room = base64decodedSize(in, text.size());
  std::vector<std::uint8_t> out(room + kGuard, kGuardByte);
  EXPECT_EQ(base64decodeInto(in, text.size(), out.data()), -1) << text;
  EXPECT_TRUE(guardIntact(out, room)) << text;
  EXPECT_EQ(base64decode(DataBuffer(text)).size, 0u) << text;
}

TEST(Base64IntoTest, ReportsMalformedShortText) {
  for (const char* text : {"Zg", "Zm9", "Zm9vY", "Zg=", "Z===", "====", "Zg==Zm9v", "Zm=v",
                           "Zm9v\n", "Zm 9v", "Zm9*", "Zm9-", "Zm9_", "\x80Zm9"}) {
    expectMalformed(text);
  }
}

// Long texts are decoded in two parts; a fault in either, and padding at the
// end of the first, is found.
TEST(Base64IntoTest, ReportsABadOrPaddingCharacterAnywhereInALongText) {
  std::mt19937 random(13);
  const std::vector<std::uint8_t> plain = randomBytes(random, 300);
  DataBuffer data;
  data.append(plain.data(), plain.size());
  const std::string text = base64encode(data).toString();
  for (std::size_t i = 0; i < text.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    std::string broken = text;
    broken[i] = '.';
    expectMalformed(broken);
    // In the last quartet '=' may be well-formed padding.
    if (i + 4 >= text.size()) continue;
    broken[i] = '=';
    expectMalformed(broken);
  }
}

TEST(Base64IntoTest, DecodedSizeCountsClosingPadding) {
  const struct {
    const char* text;
    std::size_t size;
  } cases[] = {{"", 0}, {"Zg==", 1}, {"Zm8=", 2}, {"Zm9v", 3}, {"Zm9vYg==", 4}, {"Zm9vYmFy", 6}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(base64decodedSize(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
              c.size)
        << text;
  }
}

}  // namespace
}  // namespace connector::common
