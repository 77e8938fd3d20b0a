#include "provider_fault.h"

#include <string>

#include "ostrel/diagnostic_logger.h"

namespace connector::http::detail {
namespace {

// Lives from the loading of the library to its unloading.
const fl::log::diagnostic_logger faultLogger(kFaultLogChannel);

std::string whatOf(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void logProviderFault(const char* call, const std::exception_ptr& fault) {
  if (!faultLogger.enabled(kFaultLogLevel)) return;
  faultLogger.log(kFaultLogLevel,
                  std::string("Provider call ") + call + " threw: " + whatOf(fault));
}

}  // namespace connector::http::detail
