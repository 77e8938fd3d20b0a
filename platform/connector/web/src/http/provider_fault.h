#pragma once

// Provider code that the web server calls on an I/O thread (a websocket's
// streams, a reply body's subscription) may throw. Each such call is caught
// there, whatever it throws: the connection it serves ends, the server goes
// on, and the fault is written once to the web server's diagnostic log.

#include <cstdint>
#include <exception>

namespace connector::http::detail {

// The channel and level of the record, whose text is
// "Provider call <call> threw: <what the exception says>".
constexpr const char* kFaultLogChannel = "connector::http::webServer";
constexpr std::uint32_t kFaultLogLevel = 2;

// call names the interface call that threw, as "Publisher::subscribe".
void logProviderFault(const char* call, const std::exception_ptr& fault);

}  // namespace connector::http::detail
