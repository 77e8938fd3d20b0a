#include "connector/http/poco_https_server.h"

#include "connector/stand_in/recorder.h"

namespace connector::http {

void PocoHttpsServer::initializeConnectorSSL() {
  stand_in::recorder::call("connector::http::PocoHttpsServer::initializeConnectorSSL");
}

}  // namespace connector::http
