// Reads arbitrary bytes as the web server reads a request head: Beast's
// parser with the server's limits, fed in pieces as a socket gives them, then
// the server's verdict on the head and, for one it serves, the request it
// makes of it. Input: one byte whose value sets the size of the pieces (1 to
// 256), then the bytes of the connection. Checks that the head never takes
// more than its limit, that a refusal is one of the two the server gives,
// and that a served request has a method and header names in lower case, a
// path that starts with '/' (or is "*"), and path and query taken from the
// target.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "request_head.h"

namespace {

namespace bhttp = boost::beast::http;
using connector::http::HttpRequest;
namespace detail = connector::http::detail;

// The server's default head limit, small enough that inputs reach it.
constexpr std::size_t kHeaderLimit = 16 * 1024;

void require(bool condition) {
  if (!condition) std::abort();
}

bool isLowerCase(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
}

void checkRequest(const bhttp::request_header<>& head, const HttpRequest& request) {
  const std::string_view target(head.target().data(), head.target().size());
  require(!request.method.empty() && isLowerCase(request.method));
  require(request.method.size() == head.method_string().size());
  require(request.path == "*" || (!request.path.empty() && request.path.front() == '/'));
  require(request.path.find('?') == std::string::npos);
  // Taken from the target, or "/" for an absolute form without a path.
  require(request.path == "/" || target.find(request.path) != std::string_view::npos);
  require(request.query.empty() || target.find("?" + request.query) != std::string_view::npos);
  require(request.headers.size() ==
          static_cast<std::size_t>(std::distance(head.begin(), head.end())));
  for (const auto& [name, value] : request.headers) require(isLowerCase(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  bhttp::request_parser<bhttp::buffer_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(kHeaderLimit));
  parser.body_limit(8u << 20);
  boost::beast::flat_buffer buffer;
  std::size_t fed = 0;
  std::size_t used = 0;
  boost::beast::error_code error;
  while (!parser.is_header_done()) {
    if (fed == input.size()) return 0;  // the connection ends within the head
    const std::size_t n = std::min(piece, input.size() - fed);
    auto space = buffer.prepare(n);
    std::memcpy(space.data(), input.data() + fed, n);
    buffer.commit(n);
    fed += n;
    error = {};
    const std::size_t taken = parser.put(buffer.data(), error);
    buffer.consume(taken);
    used += taken;
    if (error == bhttp::error::need_more) continue;
    if (error) return 0;  // refused by the parser: the server answers 400
  }
  require(used <= kHeaderLimit);

  const auto& head = parser.get();
  detail::asksForWebSocket(head);
  if (const std::optional<detail::Refusal> refusal = detail::refusalOf(head)) {
    require((refusal->status == 400 && std::strcmp(refusal->text, "Bad request.") == 0) ||
            (refusal->status == 501 && std::strcmp(refusal->text, "Not implemented.") == 0));
    return 0;
  }
  require(head.version() == 10 || head.version() == 11);
  const std::size_t hosts = head.count(bhttp::field::host);
  require(hosts == 1 || (hosts == 0 && head.version() == 10));
  checkRequest(head, *detail::convertHead(head));
  return 0;
}
