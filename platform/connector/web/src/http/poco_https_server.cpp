#include "connector/http/poco_https_server.h"

#include <atomic>
#include <mutex>

#include <openssl/ssl.h>

#include "connector/stand_in/recorder.h"

namespace connector::http {
namespace {

std::atomic<std::size_t> sslCalls{0};
std::once_flag sslOnce;

}  // namespace

void PocoHttpsServer::initializeConnectorSSL() {
  stand_in::recorder::call("connector::http::PocoHttpsServer::initializeConnectorSSL");
  ++sslCalls;
  std::call_once(sslOnce, [] { OPENSSL_init_ssl(0, nullptr); });
}

std::size_t PocoHttpsServer::initializeConnectorSSLCalls() { return sslCalls.load(); }

}  // namespace connector::http
