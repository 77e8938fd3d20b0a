#pragma once

// What the web server makes of a parsed request head: whether its framing
// and headers are acceptable, and the HttpRequest it becomes.

#include <memory>
#include <optional>

#include <boost/beast/http/message.hpp>

#include "connector/http/http_request.h"

namespace connector::http::detail {

// How a head the parser took is answered when it is not served.
struct Refusal {
  unsigned status;
  const char* text;
};

// How the head is refused although the parser took it, if it is. 400 "Bad
// request." for a version other than 1.0 and 1.1; a target of no form that
// its method takes (the origin form "/path?query"; the absolute form with
// the http or https scheme, a host and no user information; "*" for OPTIONS
// only; for CONNECT, "host:port" only); a missing (in 1.1) or repeated Host;
// a Transfer-Encoding other than a single "chunked" (or with Content-Length,
// or in 1.0); a repeated Content-Length; a field name over 256 bytes; or a
// websocket upgrade on a method other than GET. Then 501 "Not implemented."
// for a method that is not registered exactly as written (methods are
// case-sensitive: "post" is not POST), and for CONNECT.
std::optional<Refusal> refusalOf(const boost::beast::http::request_header<>& head);

// Whether the head asks for a websocket.
bool asksForWebSocket(const boost::beast::http::request_header<>& head);

// Method and header names in lower case, cookies split at the first '=',
// the target split into path and query at the first '?' (an absolute-form
// target without its scheme and host, an empty path as "/"); no body.
std::unique_ptr<HttpRequest> convertHead(const boost::beast::http::request_header<>& head);

}  // namespace connector::http::detail
