/*
 * Checks the pairing key cipher against a small model of the sealed form: prefix and payload are
 * XORed with the repeating key, then written as base64. The model functions build the expected
 * texts, the wrappers seal and open turn the DataBuffer interface into strings, and errorOf turns
 * an std::invalid_argument into its message for comparison. Fixed texts guard the format itself.
 * The later tests cover the parsing of declared lengths and the pairing token, which is a sealed
 * marker followed by the key's length.
 */
#include "connector/pairing_key/pairing_key_cipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace connector::pairing_key {
namespace {

using common::DataBuffer;

// A plain model of the sealed form, written independently of the library.
std::string referenceBase64(const std::string& bytes) {
  // Each round packs up to three bytes into 24 bits and emits four characters, with '=' for a
  // missing byte. The single byte \"x\" (0x78) gives indexes 30 and 0 and so \"eA==\". The casts
  // to unsigned char keep bytes from 0x80 up from being sign-extended into the higher bits.
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// The key must not be empty, since its size is the divisor. Applying the function twice with the
// same key restores the input.
std::string referenceXor(const std::string& key, std::string bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % key.size()];
  return bytes;
}

// The prefix takes stream positions 0 to 17, so the payload starts at key byte 18 mod the key's
// length. An empty payload still yields the sealed prefix here, whereas seal returns an empty
// text.
std::string referenceSeal(const std::string& key, const std::string& payload) {
  return referenceBase64(referenceXor(key, pairingKeyProtocolPrefix() + payload));
}

// Because 131 is odd, the values run through all 256 bytes before repeating, zero and those above
// 0x7F included: 7, 138, 13 and so on.
std::string patternOfSize(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

std::string seal(const std::string& key, const std::string& payload) {
  return encryptWithKey(key, DataBuffer(payload)).toString();
}

std::string open(const std::string& key, const std::string& sealed) {
  return decryptWithKey(key, DataBuffer(sealed)).toString();
}

// An empty result means that nothing was thrown. Exceptions of other types are not caught and fail
// the calling test.
template <typename F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

// Other tests rely on these numbers: 18 is a multiple of 3, so the sealed prefix fills exactly 24
// characters without padding.
TEST(PairingKeyCipherTest, FixedTextsHaveTheirLengths) {
  EXPECT_EQ(pairingKeyProtocolPrefix().size(), 18u);
  EXPECT_EQ(pairingKeyTokenMarker().size(), 35u);
}

// Mobile clients carry this format; a change here breaks every paired client.
TEST(PairingKeyCipherTest, GoldenVectorIsStable) {
  // The expected texts are written out because referenceSeal takes its prefix from the library and
  // would follow a change to it. Both begin with the same 24 characters, the prefix under this
  // key.
  const std::string key = "0123456789abcdef";
  EXPECT_EQ(seal(key, "{\"channel\":\"/meta/handshake\"}"),
            "X0NQWkdUWBpIUkwRBgUJSQELSRFXXVdZVlwNQFlGSgtVRVMcXFRYU0tRAAkGRhg=");
  EXPECT_EQ(makePairingToken(key),
            "X0NQWkdUWBpIUkwRBgUJSQELYlJdR19ZX3IEGzcLDgNefFNBX1BEYQl2EwAKFwQIaEAFaVkEAA==");
}

struct KeyCase {
  std::size_t keyLength;
  bool valid;
};

class CipherKeyLengthTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CipherKeyLengthTest, SealsAndOpensEveryPayloadSizeOrRefusesTheKey) {
  const KeyCase c = GetParam();
  // For length 0 this is substr(3) of a three-byte string, which is valid and empty; the next line
  // must therefore skip the empty key.
  std::string key = patternOfSize(c.keyLength + 3).substr(3);
  if (c.keyLength > 0) key[0] = 'k';
  // Using 1 for the empty key keeps the derived sizes above zero, so that only the explicit size 0
  // takes the empty-data branch. Of the fixed sizes, 49134 plus the 18 prefix bytes makes 49152, a
  // multiple of 3072, and 49135 goes one byte past it.
  const std::size_t l = c.keyLength == 0 ? 1 : c.keyLength;
  // Sizes that span several of the pieces in which large payloads are sealed
  // and opened, too.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, l, 3 * l, 16 * l, 16 * l * 3 + 7, std::size_t{10000},
        std::size_t{49134}, std::size_t{49135}, std::size_t{100000}}) {
    SCOPED_TRACE("payload size " + std::to_string(size));
    const std::string payload = patternOfSize(size);
    // Empty data bypasses the key check, so this must hold for the invalid lengths too and comes
    // before the validity branch.
    if (size == 0) {
      EXPECT_EQ(seal(key, payload), "");
      EXPECT_EQ(open(key, ""), "");
      continue;
    }
    if (!c.valid) {
      EXPECT_EQ(errorOf([&] { seal(key, payload); }), "Invalid pairing key.");
      // The text is properly sealed with a valid key, which leaves the tested key's length as the
      // reason for the error.
      EXPECT_EQ(errorOf([&] { open(key, referenceSeal("valid-key", payload)); }),
                "Invalid pairing key.");
      continue;
    }
    const std::string sealed = seal(key, payload);
    EXPECT_EQ(sealed, referenceSeal(key, payload));
    EXPECT_EQ(open(key, sealed), payload);
  }
}

// The limits 5 and 32 are paired with their refused neighbours 4 and 33.
INSTANTIATE_TEST_SUITE_P(KeyLengths, CipherKeyLengthTest,
                         ::testing::Values(KeyCase{0, false}, KeyCase{4, false}, KeyCase{5, true},
                                           KeyCase{32, true}, KeyCase{33, false}));

TEST(PairingKeyCipherTest, ValidatePairingKeyAcceptsFiveToThirtyTwoBytes) {
  for (std::size_t n : {0, 4, 33, 100}) {
    EXPECT_EQ(errorOf([&] { validatePairingKey(std::string(n, 'k')); }), "Invalid pairing key.")
        << n;
  }
  for (std::size_t n : {5, 16, 32}) EXPECT_NO_THROW(validatePairingKey(std::string(n, 'k')));
}

TEST(PairingKeyCipherTest, EncryptConsumesThePayload) {
  DataBuffer payload(std::string("content"));
  DataBuffer sealed = encryptWithKey("abcde", std::move(payload));
  // Reading the buffer after the move is deliberate: encryptWithKey must leave it empty, not
  // merely in some valid state.
  EXPECT_EQ(payload.toString(), "");
  EXPECT_EQ(sealed.toString(), referenceSeal("abcde", "content"));
}

TEST(PairingKeyCipherTest, KeyStreamStartsAtTheFirstPrefixByte) {
  // With the stream starting at the payload instead, payload byte 0 would be
  // XORed with key byte 0; here it meets key byte 18 mod 5 = 3.
  const std::string key = "ABCDE";
  // decodeWithKey undoes base64 and XOR but neither checks nor removes the prefix, hence 18 + 1
  // bytes.
  DataBuffer opened = decodeWithKey(key, DataBuffer(seal(key, "x")));
  ASSERT_EQ(opened.toString().size(), 19u);
  EXPECT_EQ(opened.toString(), pairingKeyProtocolPrefix() + "x");
  // Decoding with a different key raises no mismatch here, which exposes the raw stream. Byte 18
  // was sealed with 'D' (0x44), so 'x' (0x78) became 0x3C, and the key byte 1 turns that into
  // 0x3D.
  DataBuffer raw =
      decodeWithKey(std::string("\x01\x01\x01\x01\x01", 5), DataBuffer(seal(key, "x")));
  EXPECT_EQ(raw.toString()[18], static_cast<char>('x' ^ 'D' ^ 1));
}

TEST(PairingKeyCipherTest, XorWithKeyRestartsTheStreamOnEveryCall) {
  DataBuffer buffer(std::string("hello world, hello"));
  xorWithKey("key12", buffer);
  EXPECT_EQ(buffer.toString(), referenceXor("key12", "hello world, hello"));
  // The text is 18 bytes long, so a stream carried over from the first call would resume at key
  // byte 3 and fail to restore it.
  xorWithKey("key12", buffer);
  EXPECT_EQ(buffer.toString(), "hello world, hello");
}

// Unlike sealing, the bare XOR does not limit the key to 5 to 32 bytes; it refuses only the empty
// key.
TEST(PairingKeyCipherTest, XorWithKeyTakesKeysOfAnyLength) {
  for (std::size_t keyLength : {1, 33, 64, 65, 1024, 1025, 5000}) {
    // Starting one byte into the pattern keeps key and data different. Equal bytes would XOR to
    // zeros and hide errors in the stream.
    const std::string key = patternOfSize(keyLength + 1).substr(1);
    // For key length 1 the first size is 0, which covers an empty buffer; the last size makes the
    // key repeat.
    for (std::size_t size : {keyLength - 1, keyLength, 3 * keyLength + 5}) {
      const std::string bytes = patternOfSize(size);
      DataBuffer buffer(bytes);
      xorWithKey(key, buffer);
      EXPECT_EQ(buffer.toString(), referenceXor(key, bytes)) << keyLength << " " << size;
    }
  }
  DataBuffer text(std::string("x"));
  EXPECT_EQ(errorOf([&] { xorWithKey("", text); }), "Invalid pairing key.");
}

TEST(PairingKeyCipherTest, EncodeAndDecodeWithKeyAreInverse) {
  DataBuffer buffer(std::string("some bytes"));
  DataBuffer text = encodeWithKey("key12", buffer);
  // encodeWithKey XORs the caller's buffer in place, so afterwards the buffer holds the ciphered
  // bytes and no longer the input.
  EXPECT_EQ(buffer.toString(), referenceXor("key12", "some bytes"));
  EXPECT_EQ(text.toString(), referenceBase64(referenceXor("key12", "some bytes")));
  EXPECT_EQ(decodeWithKey("key12", text).toString(), "some bytes");
  DataBuffer other(std::string("x"));
  EXPECT_EQ(errorOf([&] { encodeWithKey("key", other); }), "Invalid pairing key.");
  EXPECT_EQ(errorOf([&] { decodeWithKey("key", text); }), "Invalid pairing key.");
}

TEST(PairingKeyCipherTest, OpeningWithAKeyWhoseStreamDiffersEarlyIsAMismatch) {
  const std::string sealed = seal("right-key-16byte", "payload");
  EXPECT_EQ(errorOf([&] { open("wrong-key-16byte", sealed); }), "Pairing key mismatch");
  // Four bytes are too few for a key, and that is reported ahead of any prefix mismatch.
  EXPECT_EQ(errorOf([&] { open("righ", sealed); }), "Invalid pairing key.");
}

TEST(PairingKeyCipherTest, KeysWhoseStreamsAgreeOnThePrefixOpenEachOthersData) {
  // A key and the same key twice in a row give one and the same stream.
  EXPECT_EQ(open("abcdefgh"
                 "abcdefgh",
                 seal("abcdefgh", "payload")),
            "payload");
  EXPECT_EQ(open("abcdefgh", seal("abcdefgh"
                                  "abcdefgh",
                                  "payload")),
            "payload");
  // Agreement over the prefix alone passes the check and garbles the rest.
  const std::string common = "0123456789abcdefgh";
  // The shared part is 18 bytes, as long as the prefix. Payload bytes 0 and 1 meet the differing
  // key bytes, then the 20-byte key wraps and the streams agree again, so \"payload\" opens as
  // \"royload\". A successful open therefore does not prove that the keys are equal.
  const std::string opened = open(common + "XY", seal(common + "ZW", "payload"));
  EXPECT_EQ(opened.size(), 7u);
  EXPECT_NE(opened, "payload");
}

TEST(PairingKeyCipherTest, SealedPrefixAloneOpensToAnEmptyPayloadWithoutStorage) {
  const std::string key = "key-of-some-length";
  // The text comes from the model because seal returns an empty text for an empty payload and
  // never emits the prefix alone.
  DataBuffer opened = decryptWithKey(key, DataBuffer(referenceSeal(key, "")));
  EXPECT_EQ(opened.toString(), "");
  EXPECT_EQ(opened.capacity, 0u);
}

TEST(PairingKeyCipherTest, OpenedPayloadIsSizedExactly) {
  DataBuffer opened = decryptWithKey("abcde", DataBuffer(seal("abcde", patternOfSize(1000))));
  EXPECT_EQ(opened.size, 1000u);
  // The sealed bytes number 1018; the capacity must not keep room for the 18 that belonged to the
  // prefix.
  EXPECT_EQ(opened.capacity, 1000u);
}

TEST(PairingKeyCipherTest, TextShorterThanThePrefixIsAMismatch) {
  const std::string key = "abcde";
  // Seven bytes make well-formed base64, so the refusal comes from the length and not from the
  // encoding.
  EXPECT_EQ(errorOf([&] { open(key, referenceBase64(referenceXor(key, "orbisan"))); }),
            "Pairing key mismatch");
  EXPECT_EQ(errorOf([&] { open(key, "not base64 at all!"); }), "Pairing key mismatch");
}

TEST(PairingKeyCipherTest, MalformedTextAnywhereInALongSealIsAMismatch) {
  const std::string key = "abcde";
  const std::string good = seal(key, patternOfSize(100000));
  struct Damage {
    const char* what;
    std::string text;
  };
  // The sealed 100018 bytes leave one over after groups of three, so the text ends in \"==\" and
  // the '*' replaces the last real character. Offset 40000 is a multiple of 4, so the fill covers
  // one whole quartet. The altered first character is still valid base64, which leaves the prefix
  // comparison to catch it.
  std::vector<Damage> damaged{
      {"fill in the middle", good.substr(0, 40000) + "====" + good.substr(40004)},
      {"foreign character near the end",
       good.substr(0, good.size() - 3) + "*" + good.substr(good.size() - 2)},
      {"last character missing", good.substr(0, good.size() - 1)},
      {"line break inside", good.substr(0, 76) + "\n" + good.substr(76)},
      {"prefix altered", (good[0] == 'A' ? "B" : "A") + good.substr(1)},
  };
  for (const Damage& d : damaged) {
    EXPECT_EQ(errorOf([&] { open(key, d.text); }), "Pairing key mismatch") << d.what;
  }
  // The undamaged text must still open, or the mismatches above would prove nothing about the
  // damage.
  EXPECT_EQ(open(key, good), patternOfSize(100000));
}

TEST(PairingKeyCipherTest, EmptyDataPassesWhateverTheKey) {
  for (const std::string& key : {std::string(), std::string("abc"), std::string(40, 'k')}) {
    EXPECT_EQ(seal(key, ""), "");
    EXPECT_EQ(open(key, ""), "");
  }
}

TEST(ParseDeclaredLengthTest, ReadsLikeA32BitStoul) {
  struct Case {
    std::string text;
    unsigned long value;
  };
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit. A minus wraps modulo 2^32: 4294967296 - 4294967280 gives 16.
  for (const Case& c : std::vector<Case>{{"16", 16},
                                         {"  16", 16},
                                         {"+16", 16},
                                         {"16abc", 16},
                                         {"\t7 8", 7},
                                         {"0", 0},
                                         {"4294967295", 4294967295ul},
                                         {"-1", 4294967295ul},
                                         {"-4294967280", 16}}) {
    EXPECT_EQ(parseDeclaredLength(c.text), c.value) << c.text;
  }
  for (const char* text : {"", "abc", " ", "+", "-", "x16"}) {
    EXPECT_THROW(parseDeclaredLength(text), std::invalid_argument) << text;
  }
  // The range applies to the digits before the sign does, so -4294967296 is refused although it
  // would wrap to 0.
  for (const char* text : {"4294967296", "99999999999999999999999", "-4294967296"}) {
    EXPECT_THROW(parseDeclaredLength(text), std::out_of_range) << text;
  }
}

struct TokenCase {
  const char* name;
  std::string content;  // Sealed with the token key unless sealedWith is set.
  PairingTokenCheck expected;
  std::string sealedWith = "";
};

class PairingTokenTest : public ::testing::TestWithParam<TokenCase> {};

const std::string kTokenKey = "sixteen-byte-key";

TEST_P(PairingTokenTest, ChecksMarkerAndDeclaredLength) {
  const TokenCase& c = GetParam();
  const std::string sealingKey = c.sealedWith.empty() ? kTokenKey : c.sealedWith;
  // checkPairingToken reports bad tokens through its result; an exception escaping from it would
  // fail the case.
  EXPECT_EQ(checkPairingToken(kTokenKey, seal(sealingKey, c.content)), c.expected);
}

// Spelled out instead of taken from pairingKeyTokenMarker(), so that a changed marker in the
// library fails these cases.
const std::string kMarker = "PairingKeyTokenMarkerV1OrbisanXq7Zm";

// kWrongMarker means that the text opened but does not start with the exact marker, letter case
// included. Failures to open, to parse the length or to match it all give kRejected. The number
// 4294967312 is 2^32 + 16 and must not be cut down to a matching 16.
INSTANTIATE_TEST_SUITE_P(
    Tokens, PairingTokenTest,
    ::testing::Values(TokenCase{"Exact", kMarker + "16", PairingTokenCheck::kValid},
                      TokenCase{"OtherLength", kMarker + "15", PairingTokenCheck::kRejected},
                      TokenCase{"LetterAfterDigits", kMarker + "16abc", PairingTokenCheck::kValid},
                      TokenCase{"SpaceBeforeDigits", kMarker + " 16", PairingTokenCheck::kValid},
                      TokenCase{"PlusBeforeDigits", kMarker + "+16", PairingTokenCheck::kValid},
                      TokenCase{"MarkerAlone", kMarker, PairingTokenCheck::kRejected},
                      TokenCase{"MarkerThenLetters", kMarker + "abc", PairingTokenCheck::kRejected},
                      TokenCase{"Beyond32Bits", kMarker + "4294967312",
                                PairingTokenCheck::kRejected},
                      TokenCase{"MarkerWrongCase", "pairingKeyTokenMarkerV1OrbisanXq7Zm16",
                                PairingTokenCheck::kWrongMarker},
                      TokenCase{"ShorterThanMarker", "PairingKey", PairingTokenCheck::kWrongMarker},
                      TokenCase{"SealedWithOtherKey", kMarker + "16", PairingTokenCheck::kRejected,
                                "another-key-1234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PairingTokenCheckTest, RejectsWhatCannotBeOpened) {
  EXPECT_EQ(checkPairingToken(kTokenKey, "%%%%"), PairingTokenCheck::kRejected);
  EXPECT_EQ(checkPairingToken("abcd", makePairingToken("abcde")), PairingTokenCheck::kRejected);
  // Empty text opens to empty data without a mismatch, so it fails at the marker and not at the
  // opening.
  EXPECT_EQ(checkPairingToken(kTokenKey, ""), PairingTokenCheck::kWrongMarker);
}

TEST(PairingTokenCheckTest, ClientTokenMatchesItsKeyOnly) {
  EXPECT_EQ(checkPairingToken(kTokenKey, makePairingToken(kTokenKey)), PairingTokenCheck::kValid);
  // This key differs from the first byte on, so the token already fails at the prefix, before any
  // length is compared.
  EXPECT_EQ(checkPairingToken("fifteen-bytekey", makePairingToken(kTokenKey)),
            PairingTokenCheck::kRejected);
}

}  // namespace
}  // namespace connector::pairing_key
