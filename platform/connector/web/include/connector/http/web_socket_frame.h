#pragma once

#include <cstdint>

#include "connector/common/data_buffer.h"

namespace connector::http {

// One websocket frame. Copyable, so stream stages may pass on changed copies.
struct WebSocketFrame {
  enum class Opcode : std::uint8_t { kContinuation = 0, kText = 1, kBinary = 2 };

  common::DataBuffer payload;
  Opcode opcode = Opcode::kText;
  bool final = true;  // last frame of its message
};

}  // namespace connector::http
