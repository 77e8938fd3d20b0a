#include "fault_log.h"

#include <cstdint>
#include <string>

#include "ostrel/diagnostic_logger.h"

namespace connector::http::detail {
namespace {

constexpr std::uint32_t kFaultLogLevel = 2;

// Lives from the loading of the library to its unloading.
const fl::log::diagnostic_logger faultLogger("connector::http");

std::string textOf(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of an unknown type";
  }
}

}  // namespace

void logProviderFault(const std::exception_ptr& fault) {
  faultLogger.log(kFaultLogLevel, "Provider code failed on an I/O thread: " + textOf(fault));
}

void logIoThreadFault(const std::exception_ptr& fault) {
  faultLogger.log(kFaultLogLevel, "An I/O thread went on after an exception: " + textOf(fault));
}

}  // namespace connector::http::detail
