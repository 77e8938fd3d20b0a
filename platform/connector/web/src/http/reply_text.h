#pragma once

// The framing of a reply as it goes out: its head as the HTTP library writes
// it, and the size lines of its chunks.

#include <cstddef>
#include <string>

#include <boost/beast/http/message.hpp>

namespace connector::http::detail {

// The status line and the fields, ending with the empty line.
std::string headText(const boost::beast::http::response_header<>& head);

// The size of a chunk in lower-case hexadecimal, and CRLF.
std::string chunkSizeLine(std::size_t size);

}  // namespace connector::http::detail
