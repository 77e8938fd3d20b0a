#pragma once

#include <map>
#include <memory>
#include <string>

#include "connector/common/data_buffer.h"
#include "connector/detail/visibility.h"
#include "connector/message_api.h"
#include "connector/reactive_streams/publisher.h"

namespace connector::http {

class HttpServiceProvider;

using HeaderMap = std::multimap<std::string, std::string>;
using BodyPublisher = std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>>;

// A request as the web server hands it over. Header and cookie names are kept
// exactly as received (lookups are case-sensitive).
class CONNECTOR_VISIBLE HttpRequest : public MessageAPI<HttpRequest, HttpServiceProvider> {
 public:
  HttpRequest() = default;
  HttpRequest(std::string method, std::string path, HeaderMap headers = {}, HeaderMap cookies = {},
              BodyPublisher body = nullptr)
      : method(std::move(method)),
        path(std::move(path)),
        headers(std::move(headers)),
        cookies(std::move(cookies)),
        body(std::move(body)) {}
  ~HttpRequest() override = default;

  std::string method;  // lower case: "get", "post", ...
  std::string path;    // without the query
  std::string query;   // the text after '?', without it
  HeaderMap headers;
  HeaderMap cookies;
  BodyPublisher body;  // may be empty: no body
};

}  // namespace connector::http

// Delivering a request needs its provider's handle().
#include "connector/http/http_service_provider.h"
