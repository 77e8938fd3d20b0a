#include "connector/http/http_response.h"

#include "connector/reactive_streams/one_shot_publisher.h"
#include "json_text.h"

namespace connector::http {

std::unique_ptr<HttpResponse> makeHttpResponse(std::uint16_t status, const std::string& text) {
  return std::make_unique<HttpResponse>(
      status, reactive_streams::makeOneShotPublisher(common::DataBuffer(text)));
}

Future<std::unique_ptr<Message>> makeReadyHttpResponse(std::uint16_t status,
                                                       const std::string& text) {
  return makeReadyFuture(std::unique_ptr<Message>(makeHttpResponse(status, text)));
}

std::string makeJsonStatusBody(std::uint16_t status, const std::string& text) {
  std::string body = "{\"status\":" + std::to_string(status) + ",\"message\":\"";
  detail::appendJsonEscaped(body, text, detail::HexDigits::kLower);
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
