#pragma once

#include <cstddef>

#include "connector/detail/visibility.h"

namespace connector::http {

// The platform's process-wide TLS set-up, which a secure WebServer requires.
class CONNECTOR_VISIBLE PocoHttpsServer {
 public:
  // Sets up the TLS library for the process. Safe to call any number of
  // times from any thread; the set-up happens once and lasts for the
  // process. The host calls it on every start.
  static void initializeConnectorSSL();
  // How often initializeConnectorSSL() has been called.
  static std::size_t initializeConnectorSSLCalls();
};

}  // namespace connector::http
