#pragma once

// The web server's record of faults it survived. Provider code that the
// server calls on an I/O thread (a websocket's streams, a reply body's
// subscription, a request body's subscriber, the router) may throw; each such
// call is caught there, whatever it throws: the exchange or connection it
// serves ends, the server goes on, and the fault is written once to the web
// server's diagnostic log, as is whatever else reached an I/O thread's loop.

#include <cstdint>
#include <exception>

namespace connector::http::detail {

// The channel and level of every record.
constexpr const char* kFaultLogChannel = "connector::http";
constexpr std::uint32_t kFaultLogLevel = 2;

// "Provider call <call> threw: " and the fault's text; call names the
// interface call that threw, as "Publisher::subscribe".
void logProviderFault(const char* call, const std::exception_ptr& fault);

// "Provider code failed on an I/O thread: " and the fault's text.
void logProviderFault(const std::exception_ptr& fault);

// "An I/O thread went on after an exception: " and the fault's text.
void logIoThreadFault(const std::exception_ptr& fault);

}  // namespace connector::http::detail
