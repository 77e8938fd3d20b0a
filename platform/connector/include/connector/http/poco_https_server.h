#pragma once

#include "connector/detail/visibility.h"

namespace connector::http {

// The outside web server's HTTPS layer. The stand-in records each call.
class CONNECTOR_VISIBLE PocoHttpsServer {
 public:
  // Sets up the process's SSL context for the connector's HTTPS listener.
  static void initializeConnectorSSL();
};

}  // namespace connector::http
