/*
 * Builds HTTP responses whose body is a one-shot publisher over a text, either as given or wrapped
 * in a small JSON status object, and can return them as completed futures for callers that answer
 * at once.
 */
#include "connector/http/http_response.h"

#include <cstdio>

#include "connector/reactive_streams/one_shot_publisher.h"

namespace connector::http {
namespace {

// Escapes quotes, backslashes and control characters. Bytes from 0x80 up pass unchanged, so UTF-8
// text stays intact.
void appendJsonEscaped(std::string& out, const std::string& text) {
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, a byte such as 0xC3 would be negative where char is signed and be
        // taken for a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

// Sets no Content-Type; a caller that needs one adds it, as the JSON variant does.
std::unique_ptr<HttpResponse> makeHttpResponse(std::uint16_t status, const std::string& text) {
  return std::make_unique<HttpResponse>(
      status, reactive_streams::makeOneShotPublisher(common::DataBuffer(text)));
}

Future<std::unique_ptr<Message>> makeReadyHttpResponse(std::uint16_t status,
                                                       const std::string& text) {
  return makeReadyFuture(std::unique_ptr<Message>(makeHttpResponse(status, text)));
}

// Status 404 with the text Not "here" gives {"status":404,"message":"Not \"here\""}.
std::string makeJsonStatusBody(std::uint16_t status, const std::string& text) {
  std::string body = "{\"status\":" + std::to_string(status) + ",\"message\":\"";
  appendJsonEscaped(body, text);
  body += "\"}";
  return body;
}

Future<std::unique_ptr<Message>> makeReadyJsonHttpResponse(std::uint16_t status,
                                                           const std::string& text) {
  std::unique_ptr<HttpResponse> response =
      makeHttpResponse(status, makeJsonStatusBody(status, text));
  response->headers.emplace("Content-Type", "application/json");
  return makeReadyFuture(std::unique_ptr<Message>(std::move(response)));
}

}  // namespace connector::http
