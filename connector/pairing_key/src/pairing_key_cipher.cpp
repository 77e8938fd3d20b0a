#include "connector/pairing_key/pairing_key_cipher.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "connector/common/base64.h"
#include "key_stream.h"

namespace connector::pairing_key {
namespace {

using common::DataBuffer;

constexpr std::size_t kPrefixLength = 18;
constexpr std::size_t kMarkerLength = 35;
constexpr char kPrefix[] = "orbisan-pk-seal/1:";
constexpr char kMarker[] = "PairingKeyTokenMarkerV1OrbisanXq7Zm";
static_assert(sizeof(kPrefix) - 1 == kPrefixLength);
static_assert(sizeof(kMarker) - 1 == kMarkerLength);

constexpr std::size_t kMinKeyLength = 5;
constexpr std::size_t kMaxKeyLength = 32;

// Room for n bytes written directly, with size set to n.
void resizeForWriting(DataBuffer& buffer, std::size_t n) {
  buffer.reserve(n);
  buffer.size = n;
}

// The prefix is a whole number of Base64 triples, so its text is the first
// characters of every sealed text and the payload's text follows unpadded.
constexpr std::size_t kPrefixTextLength = kPrefixLength / 3 * 4;
static_assert(kPrefixLength % 3 == 0);

// Sealing XORs the payload piece by piece into a scratch block small enough
// to stay in the first-level cache and encodes each piece from there straight
// into the sealed text. A multiple of 3, so the texts of the pieces join
// without fill characters into the text of the whole.
constexpr std::size_t kSealPiece = 3 * 4 * 1024;

// Opening decodes the text piece by piece straight into the payload and XORs
// each piece while it is still in cache. A multiple of 4: whole quartets.
constexpr std::size_t kOpenPiece = 4 * 4 * 1024;

[[noreturn]] void throwMismatch() { throw std::invalid_argument("Pairing key mismatch"); }

}  // namespace

const std::string& pairingKeyProtocolPrefix() {
  static const std::string prefix(kPrefix, kPrefixLength);
  return prefix;
}

const std::string& pairingKeyTokenMarker() {
  static const std::string marker(kMarker, kMarkerLength);
  return marker;
}

void validatePairingKey(const std::string& key) {
  if (key.size() - kMinKeyLength > kMaxKeyLength - kMinKeyLength) {
    throw std::invalid_argument("Invalid pairing key.");
  }
}

void xorWithKey(const std::string& key, DataBuffer& buffer) {
  if (buffer.size == 0) return;
  if (key.empty()) throw std::invalid_argument("Invalid pairing key.");
  detail::xorKeyStream(key, 0, buffer.data, buffer.data, buffer.size);
}

DataBuffer encodeWithKey(const std::string& key, DataBuffer& buffer) {
  validatePairingKey(key);
  xorWithKey(key, buffer);
  return common::base64encode(buffer);
}

DataBuffer decodeWithKey(const std::string& key, const DataBuffer& text) {
  validatePairingKey(key);
  DataBuffer decoded = common::base64decode(text);
  xorWithKey(key, decoded);
  return decoded;
}

DataBuffer encryptWithKey(const std::string& key, DataBuffer&& payload) {
  if (payload.size == 0) return DataBuffer();
  validatePairingKey(key);
  DataBuffer sealed;
  resizeForWriting(sealed, common::base64encodedSize(kPrefixLength + payload.size));
  std::uint8_t piece[kSealPiece];
  detail::xorKeyStream(key, 0, reinterpret_cast<const std::uint8_t*>(kPrefix), piece,
                       kPrefixLength);
  std::uint8_t* out = sealed.data + common::base64encodeInto(piece, kPrefixLength, sealed.data);
  for (std::size_t at = 0; at < payload.size; at += kSealPiece) {
    const std::size_t n = std::min(kSealPiece, payload.size - at);
    detail::xorKeyStream(key, kPrefixLength + at, payload.data + at, piece, n);
    out += common::base64encodeInto(piece, n, out);
  }
  payload = DataBuffer();
  return sealed;
}

DataBuffer decryptWithKey(const std::string& key, const DataBuffer& sealed) {
  if (sealed.size == 0) return DataBuffer();
  validatePairingKey(key);
  // Malformed text, like text too short for the prefix, is a mismatch.
  if (sealed.size < kPrefixTextLength || sealed.size % 4 != 0) throwMismatch();
  const std::size_t decodedSize = common::base64decodedSize(sealed.data, sealed.size);
  std::uint8_t head[kPrefixLength];
  if (decodedSize < kPrefixLength ||
      common::base64decodeInto(sealed.data, kPrefixTextLength, head) != kPrefixLength) {
    throwMismatch();
  }
  detail::xorKeyStream(key, 0, head, head, kPrefixLength);
  // Every byte is compared, so the time taken tells nothing about how many
  // bytes of a guessed text met the key stream.
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < kPrefixLength; ++i) {
    difference |= head[i] ^ static_cast<std::uint8_t>(kPrefix[i]);
  }
  if (difference != 0) throw std::invalid_argument("Pairing key mismatch");
  DataBuffer payload;
  const std::size_t n = decodedSize - kPrefixLength;
  if (n == 0) return payload;
  resizeForWriting(payload, n);
  const std::uint8_t* const text = sealed.data + kPrefixTextLength;
  const std::size_t textLength = sealed.size - kPrefixTextLength;
  std::size_t at = 0;
  for (std::size_t t = 0; t < textLength; t += kOpenPiece) {
    const std::size_t m = std::min(kOpenPiece, textLength - t);
    // Only the last piece may end in padding.
    const std::size_t expected = t + m == textLength ? n - at : m / 4 * 3;
    std::uint8_t* const piece = payload.data + at;
    if (common::base64decodeInto(text + t, m, piece) != static_cast<std::ptrdiff_t>(expected)) {
      throwMismatch();
    }
    detail::xorKeyStream(key, kPrefixLength + at, piece, piece, expected);
    at += expected;
  }
  return payload;
}

unsigned long parseDeclaredLength(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t firstDigit = i;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    if (magnitude > 0xFFFFFFFFull) overflow = true, magnitude = 0xFFFFFFFFull + 1;
  }
  if (i == firstDigit) throw std::invalid_argument("stoul");
  if (overflow) throw std::out_of_range("stoul");
  const auto value = static_cast<std::uint32_t>(magnitude);
  return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

PairingTokenCheck checkPairingToken(const std::string& key, const std::string& cookie) noexcept {
  try {
    const std::string token = decryptWithKey(key, DataBuffer(cookie)).toString();
    if (token.compare(0, kMarkerLength, pairingKeyTokenMarker()) != 0) {
      return PairingTokenCheck::kWrongMarker;
    }
    const unsigned long declared = parseDeclaredLength(token.substr(kMarkerLength));
    return declared == key.size() ? PairingTokenCheck::kValid : PairingTokenCheck::kRejected;
  } catch (...) {
    return PairingTokenCheck::kRejected;
  }
}

std::string makePairingToken(const std::string& key) {
  return encryptWithKey(key, DataBuffer(pairingKeyTokenMarker() + std::to_string(key.size())))
      .toString();
}

}  // namespace connector::pairing_key
