#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "connector/common/base64.h"
#include "connector/pairing_key/pairing_key_cipher.h"

// Large bodies are sealed and opened piece by piece; the result must be the
// one of the whole taken at once.
namespace connector::pairing_key {
namespace {

using common::DataBuffer;

std::string patternOfSize(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 167 + 3) & 0xFF);
  return s;
}

// The sealed form by its definition: the whole of (prefix + payload) XORed
// with the key, then encoded.
std::string sealAtOnce(const std::string& key, const std::string& payload) {
  DataBuffer whole(pairingKeyProtocolPrefix() + payload);
  xorWithKey(key, whole);
  return common::base64encode(whole).toString();
}

std::string openError(const std::string& key, const std::string& sealed) {
  try {
    decryptWithKey(key, DataBuffer(sealed));
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

// Sizes just around multiples of 3 KiB, which covers the joins of the
// pieces, with and without the prefix's bytes counted.
std::vector<std::size_t> sizesAroundJoins() {
  std::vector<std::size_t> sizes = {1, 2, 3, 4, 5};
  for (std::size_t m : {1, 2, 3, 4, 5, 8, 16, 17, 32}) {
    for (int d : {-19, -18, -17, -2, -1, 0, 1, 2}) sizes.push_back(m * 3072 + d);
  }
  return sizes;
}

TEST(PairingKeyCipherPiecesTest, SealsAndOpensLikeTheWholeAtOnce) {
  for (const std::string& key :
       {std::string("k5key"), std::string("twenty-three-byte-key!!"), std::string(32, 'q')}) {
    for (std::size_t size : sizesAroundJoins()) {
      SCOPED_TRACE("key " + key + ", payload size " + std::to_string(size));
      const std::string payload = patternOfSize(size);
      const std::string expected = sealAtOnce(key, payload);
      const DataBuffer sealed = encryptWithKey(key, DataBuffer(payload));
      ASSERT_EQ(sealed.toString(), expected);
      EXPECT_EQ(sealed.capacity, sealed.size);
      const DataBuffer opened = decryptWithKey(key, sealed);
      ASSERT_EQ(opened.toString(), payload);
      EXPECT_EQ(opened.capacity, opened.size);
    }
  }
}

// A fault in any piece of a long text, padding before its end among them,
// makes the whole text a mismatch.
TEST(PairingKeyCipherPiecesTest, FaultAnywhereInALongTextIsAMismatch) {
  const std::string key = "fault-finding-key";
  // (prefix + payload) a multiple of 3: the text ends without padding.
  const std::string sealed = sealAtOnce(key, patternOfSize(36000));
  ASSERT_NE(sealed.back(), '=');
  std::vector<std::size_t> positions;
  for (std::size_t join = 0; join < sealed.size(); join += 1024) {
    for (std::size_t base : {join, join + 24}) {
      for (std::size_t i = base >= 6 ? base - 6 : 0; i < base + 6 && i < sealed.size(); ++i) {
        positions.push_back(i);
      }
    }
  }
  for (std::size_t i : positions) {
    SCOPED_TRACE("position " + std::to_string(i));
    std::string broken = sealed;
    broken[i] = '.';
    EXPECT_EQ(openError(key, broken), "Pairing key mismatch");
    // In the last quartet '=' would be well-formed padding.
    if (i + 4 >= sealed.size()) continue;
    broken[i] = '=';
    EXPECT_EQ(openError(key, broken), "Pairing key mismatch");
  }
  EXPECT_EQ(openError(key, sealed + "A"), "Pairing key mismatch");
  EXPECT_EQ(openError(key, sealed.substr(0, sealed.size() - 1)), "Pairing key mismatch");
  EXPECT_EQ(openError(key, sealed + "===="), "Pairing key mismatch");
}

// Text the length of the sealed prefix alone that ends in padding holds
// fewer bytes than the prefix.
TEST(PairingKeyCipherPiecesTest, PaddedTextThePrefixsLengthIsAMismatch) {
  const std::string key = "abcde";
  std::string text = sealAtOnce(key, "");
  ASSERT_EQ(text.size(), 24u);
  text[23] = '=';
  EXPECT_EQ(openError(key, text), "Pairing key mismatch");
  text[22] = '=';
  EXPECT_EQ(openError(key, text), "Pairing key mismatch");
}

}  // namespace
}  // namespace connector::pairing_key
