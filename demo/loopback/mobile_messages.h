#pragma once

// What a mobile client sends and reads on the pairing-key routes: texts
// sealed and opened with the pairing key, and the JSON echo request with its
// reply.

#include <cstddef>
#include <string>

#include "connector/common/data_buffer.h"
#include "connector/pairing_key/pairing_key_cipher.h"

namespace connector::loopback {

inline std::string seal(const std::string& key, const std::string& text) {
  return pairing_key::encryptWithKey(key, common::DataBuffer(text)).toString();
}

inline std::string open(const std::string& key, const std::string& text) {
  return pairing_key::decryptWithKey(key, common::DataBuffer(text)).toString();
}

// declaredLength is the key length the client claims ("pklen").
inline std::string echoRequest(const std::string& text, std::size_t declaredLength) {
  return R"({"messages":{"ClientType":[{"content":"mobile","properties":{"pklen":")" +
         std::to_string(declaredLength) + R"("}}],"Echo":[{"content":")" + text + R"("}]}})";
}

inline std::string echoReply(const std::string& text) {
  return R"({"replies":{"Echo":["echo: )" + text + R"("]}})";
}

}  // namespace connector::loopback
