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

// Sealing works through (prefix + payload) in pieces of this many bytes: a
// multiple of 3, so the Base64 texts of the pieces join without fill
// characters into the text of the whole, and small enough that each piece,
// once XORed, is still in cache when the encoder reads it.
constexpr std::size_t kSealPiece = 3 * 16 * 1024;

// XORs bytes [at, at + n) of (prefix + payload) into out.
void xorSealedBytes(const std::string& key, const DataBuffer& payload, std::size_t at,
                    std::size_t n, std::uint8_t* out) {
  if (at < kPrefixLength) {
    const std::size_t m = std::min(n, kPrefixLength - at);
    detail::xorKeyStream(key, at, reinterpret_cast<const std::uint8_t*>(kPrefix) + at, out, m);
    at += m, out += m, n -= m;
  }
  if (n > 0) detail::xorKeyStream(key, at, payload.data + (at - kPrefixLength), out, n);
}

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
  const std::size_t total = kPrefixLength + payload.size;
  DataBuffer piece;
  resizeForWriting(piece, std::min(total, kSealPiece));
  if (total <= kSealPiece) {
    xorSealedBytes(key, payload, 0, total, piece.data);
    payload = DataBuffer();
    return common::base64encode(piece);
  }
  DataBuffer sealed;
  sealed.reserve((total + 2) / 3 * 4);
  for (std::size_t at = 0; at < total; at += piece.size) {
    piece.size = std::min(kSealPiece, total - at);
    xorSealedBytes(key, payload, at, piece.size, piece.data);
    sealed.append(common::base64encode(piece));
  }
  payload = DataBuffer();
  return sealed;
}

DataBuffer decryptWithKey(const std::string& key, const DataBuffer& sealed) {
  if (sealed.size == 0) return DataBuffer();
  validatePairingKey(key);
  DataBuffer decoded = common::base64decode(sealed);
  if (decoded.size < kPrefixLength) throw std::invalid_argument("Pairing key mismatch");
  std::uint8_t head[kPrefixLength];
  detail::xorKeyStream(key, 0, decoded.data, head, kPrefixLength);
  if (std::memcmp(head, kPrefix, kPrefixLength) != 0) {
    throw std::invalid_argument("Pairing key mismatch");
  }
  DataBuffer payload;
  const std::size_t n = decoded.size - kPrefixLength;
  if (n == 0) return payload;
  resizeForWriting(payload, n);
  detail::xorKeyStream(key, kPrefixLength, decoded.data + kPrefixLength, payload.data, n);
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
