/*
 * Turns a caught exception into one line of text and hands it to a logger shared by all three
 * entry points.
 */
#include "fault_log.h"

#include <cstdint>
#include <string>

#include "ostrel/diagnostic_logger.h"

namespace connector::http::detail {
namespace {

// Lives from the loading of the library to its unloading.
const fl::log::diagnostic_logger faultLogger(kFaultLogChannel);

std::string textOf(const std::exception_ptr& fault) {
  try {
    // Rethrowing gives access to the exception's type and text; fault must not be null.
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Reached by a thrown value outside std::exception, such as an int.
    return "unknown exception";
  }
}

void record(const std::string& text) {
  // The text is already built by the time the level is checked.
  if (faultLogger.enabled(kFaultLogLevel)) faultLogger.log(kFaultLogLevel, text);
}

}  // namespace

void logProviderFault(const char* call, const std::exception_ptr& fault) {
  record(std::string("Provider call ") + call + " threw: " + textOf(fault));
}

void logProviderFault(const std::exception_ptr& fault) {
  record("Provider code failed on an I/O thread: " + textOf(fault));
}

void logIoThreadFault(const std::exception_ptr& fault) {
  record("An I/O thread went on after an exception: " + textOf(fault));
}

}  // namespace connector::http::detail
