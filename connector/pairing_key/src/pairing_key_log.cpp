#include "pairing_key_log.h"

#include "ostrel/diagnostic_logger.h"

namespace connector::pairing_key::detail {
namespace {

// Lives from the loading of the library to its unloading.
const fl::log::basic_diagnostic_logger<char> moduleLogger("connector::pairing_key::bayeux");

}  // namespace

void logPairing(std::uint32_t level, const std::string& message) {
  moduleLogger.log(level, message);
}

}  // namespace connector::pairing_key::detail
