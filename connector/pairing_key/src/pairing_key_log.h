#pragma once

#include <cstdint>
#include <string>

namespace connector::pairing_key::detail {

// Levels of the module's diagnostic records.
constexpr std::uint32_t kLogWarning = 4;
constexpr std::uint32_t kLogInfo = 8;
constexpr std::uint32_t kLogRejection = 0x100;

// Writes to the module's logger, channel "connector::pairing_key::bayeux".
void logPairing(std::uint32_t level, const std::string& message);

}  // namespace connector::pairing_key::detail
