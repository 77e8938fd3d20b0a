// Opens arbitrary sealed texts and tokens with arbitrary keys, and reads
// arbitrary declared lengths. Input: one byte whose low bits choose the key
// length (0 to 39, so invalid keys occur too), the key, then the text. With
// the byte's high bit set the text is the content of a token, sealed here, so
// that the token check reaches its length reading with any text.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "connector/pairing_key/pairing_key_cipher.h"

namespace {

namespace pk = connector::pairing_key;
using connector::common::DataBuffer;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkOpening(const std::string& key, const std::string& text) {
  DataBuffer payload;
  try {
    payload = pk::decryptWithKey(key, DataBuffer(text));
  } catch (const std::invalid_argument& e) {
    const std::string what = e.what();
    require(what == "Invalid pairing key." || what == "Pairing key mismatch");
    return;
  }
  require(payload.size == 0 || payload.capacity == payload.size);
  if (payload.size == 0) return;
  // What opens seals again to a text that opens to the same payload.
  const std::string original = payload.toString();
  DataBuffer sealed = pk::encryptWithKey(key, std::move(payload));
  require(pk::decryptWithKey(key, sealed).toString() == original);
}

void checkToken(const std::string& key, const std::string& cookie) {
  const pk::PairingTokenCheck check = pk::checkPairingToken(key, cookie);
  require(check == pk::PairingTokenCheck::kValid || check == pk::PairingTokenCheck::kWrongMarker ||
          check == pk::PairingTokenCheck::kRejected);
}

// The C library's reading of the same text, as the reference for the value.
void checkDeclaredLength(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long reference = std::strtoull(text.c_str(), &end, 10);
  const bool noDigits = end == text.c_str();
  const bool tooLongFor64 = errno == ERANGE;
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  const unsigned long long magnitude = negative ? 0ull - reference : reference;
  try {
    const unsigned long value = pk::parseDeclaredLength(text);
    require(!noDigits && !tooLongFor64 && magnitude <= 0xFFFFFFFFull);
    require(value == static_cast<std::uint32_t>(reference));
  } catch (const std::invalid_argument&) {
    require(noDigits);
  } catch (const std::out_of_range&) {
    require(!noDigits && (tooLongFor64 || magnitude > 0xFFFFFFFFull));
  }
}

// A token holding the marker and then `declared` opens and is valid exactly
// when the declared text reads as the key's length.
void checkSealedToken(const std::string& key, const std::string& declared) {
  if (key.size() < 5 || key.size() > 32) return;
  const std::string cookie =
      pk::encryptWithKey(key, DataBuffer(pk::pairingKeyTokenMarker() + declared)).toString();
  bool expectValid = false;
  try {
    expectValid = pk::parseDeclaredLength(declared) == key.size();
  } catch (const std::logic_error&) {
  }
  const pk::PairingTokenCheck check = pk::checkPairingToken(key, cookie);
  require(check ==
          (expectValid ? pk::PairingTokenCheck::kValid : pk::PairingTokenCheck::kRejected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t keyLength = std::min<std::size_t>((data[0] & 0x7f) % 40, size - 1);
  const std::string key(reinterpret_cast<const char*>(data + 1), keyLength);
  const std::string text(reinterpret_cast<const char*>(data + 1 + keyLength), size - 1 - keyLength);
  if (data[0] & 0x80) {
    checkSealedToken(key, text);
    return 0;
  }
  checkOpening(key, text);
  checkToken(key, text);
  checkDeclaredLength(text);
  return 0;
}
