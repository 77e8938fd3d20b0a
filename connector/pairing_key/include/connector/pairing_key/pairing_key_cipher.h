#pragma once

// The seal shared by mobile clients and the connector. A sealed body, frame
// payload or token is the Base64 text of (protocol prefix + content), every
// byte XORed with the pairing key repeated from the first prefix byte on.
// This hides content from casual view and proves knowledge of the key; it is
// not encryption in the cryptographic sense.
//
// Every function takes the key as it is stored; a key that is used must be 5
// to 32 bytes long. Nothing here keeps state besides the two fixed texts, so
// any number of threads may seal and open at once.

#include <string>

#include "connector/common/data_buffer.h"
#include "connector/pairing_key/orbisan_export.h"

namespace connector::pairing_key {

// The 18 bytes that lead every sealed content before sealing.
ORBISAN_API const std::string& pairingKeyProtocolPrefix();
// The 35 characters that open every websocket token.
ORBISAN_API const std::string& pairingKeyTokenMarker();

// Throws std::invalid_argument "Invalid pairing key." unless the key is 5 to
// 32 bytes long.
ORBISAN_API void validatePairingKey(const std::string& key);

// XORs the buffer in place with the key stream, starting at key byte 0.
// The key must not be empty.
ORBISAN_API void xorWithKey(const std::string& key, common::DataBuffer& buffer);

// Checks the key, XORs the buffer in place and returns its Base64 text.
ORBISAN_API common::DataBuffer encodeWithKey(const std::string& key, common::DataBuffer& buffer);

// Checks the key, decodes the Base64 text and XORs the result.
ORBISAN_API common::DataBuffer decodeWithKey(const std::string& key,
                                             const common::DataBuffer& text);

// The sealed form of the payload, which is consumed (left empty). An empty
// payload gives an empty result without any key check; otherwise an invalid
// key throws "Invalid pairing key.".
ORBISAN_API common::DataBuffer encryptWithKey(const std::string& key, common::DataBuffer&& payload);

// The payload of a sealed text. An empty text gives an empty payload without
// any key check. Throws "Invalid pairing key." for an invalid key (before
// decoding), and std::invalid_argument "Pairing key mismatch" when the opened
// bytes do not begin with the protocol prefix. The result's capacity equals
// its size; an empty payload holds no storage.
ORBISAN_API common::DataBuffer decryptWithKey(const std::string& key,
                                              const common::DataBuffer& sealed);

// Reads an unsigned decimal number the way the clients' platform reads a
// 32-bit unsigned long: leading white space and a sign are accepted, reading
// stops at the first non-digit; no digit throws std::invalid_argument, a
// magnitude beyond 32 bits std::out_of_range. A minus sign negates modulo 2^32.
ORBISAN_API unsigned long parseDeclaredLength(const std::string& text);

enum class PairingTokenCheck {
  kValid,
  // The opened token does not begin with the marker.
  kWrongMarker,
  // Not openable with the key, an invalid key, an unreadable or wrong length.
  kRejected,
};

// Opens a "pem" cookie value with the key and checks that it holds the
// marker followed by the key's length in decimal. Never throws.
ORBISAN_API PairingTokenCheck checkPairingToken(const std::string& key,
                                                const std::string& cookie) noexcept;

// The "pem" cookie value a client holding the key sends: the sealed marker
// followed by the key's length. Throws "Invalid pairing key." for an invalid key.
ORBISAN_API std::string makePairingToken(const std::string& key);

}  // namespace connector::pairing_key
