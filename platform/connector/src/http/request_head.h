#pragma once

// What the web server makes of a parsed request head: whether its framing
// and headers are acceptable, and the HttpRequest it becomes.

#include <memory>

#include <boost/beast/http/message.hpp>

#include "connector/http/http_request.h"

namespace connector::http::detail {

// Whether the head must be refused with 400 although the parser took it:
// a version other than 1.0 and 1.1, a missing (in 1.1) or repeated Host, a
// Transfer-Encoding other than a single "chunked" (or with Content-Length,
// or in 1.0), a repeated Content-Length, a field name over 256 bytes, or a
// websocket upgrade on a method other than GET.
bool isRefused(const boost::beast::http::request_header<>& head);

// Whether the head asks for a websocket.
bool asksForWebSocket(const boost::beast::http::request_header<>& head);

// Method and header names in lower case, cookies split at the first '=',
// the target split into path and query at the first '?'; no body.
std::unique_ptr<HttpRequest> convertHead(const boost::beast::http::request_header<>& head);

}  // namespace connector::http::detail
