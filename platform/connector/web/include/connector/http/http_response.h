#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connector/future.h"
#include "connector/http/http_request.h"
#include "connector/message.h"

namespace connector::http {

class HttpResponse : public Message {
 public:
  HttpResponse() = default;
  explicit HttpResponse(std::uint16_t status, BodyPublisher body = nullptr)
      : status(status), body(std::move(body)) {}
  ~HttpResponse() override = default;

  std::uint16_t status = 200;
  HeaderMap headers;
  BodyPublisher body;  // may be empty: no body
};

// A reply whose body publisher sends the text as one chunk to one
// subscriber (an empty text gives one empty chunk, so the body is never
// missing).
std::unique_ptr<HttpResponse> makeHttpResponse(std::uint16_t status, const std::string& text);

// The same, already inside a completed reply future.
Future<std::unique_ptr<Message>> makeReadyHttpResponse(std::uint16_t status,
                                                       const std::string& text);

// A completed reply future whose body is the JSON document
//   {"status":<status>,"message":"<text, JSON-escaped>"}
// with the header "Content-Type: application/json". The text is taken as
// UTF-8 and passed through unchanged apart from escaping '"', '\\' and the
// control characters below 0x20 (as \b \f \n \r \t, or \u00XX).
Future<std::unique_ptr<Message>> makeReadyJsonHttpResponse(std::uint16_t status,
                                                           const std::string& text);

// The JSON document that makeReadyJsonHttpResponse sends.
std::string makeJsonStatusBody(std::uint16_t status, const std::string& text);

}  // namespace connector::http
