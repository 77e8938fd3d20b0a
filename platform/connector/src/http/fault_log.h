#pragma once

// The web server's record of faults it survived: code of a provider's that
// threw on an I/O thread, and whatever else reached an I/O thread's loop. One
// record for each fault, on the diagnostic channel "connector::http".

#include <exception>

namespace connector::http::detail {

// "Provider code failed on an I/O thread: " and the fault's text.
void logProviderFault(const std::exception_ptr& fault);

// "An I/O thread went on after an exception: " and the fault's text.
void logIoThreadFault(const std::exception_ptr& fault);

}  // namespace connector::http::detail
