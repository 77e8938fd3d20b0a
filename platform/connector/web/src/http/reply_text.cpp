#include "reply_text.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/fields.hpp>

namespace connector::http::detail {

std::string headText(const boost::beast::http::response_header<>& head) {
  boost::beast::http::fields::writer writer(head, head.version(), head.result_int());
  return boost::beast::buffers_to_string(writer.get());
}

std::string chunkSizeLine(std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  char text[2 * sizeof(std::size_t) + 2];
  char* first = text + sizeof(text) - 2;
  do {
    *--first = kDigits[size & 0xf];
    size >>= 4;
  } while (size != 0);
  text[sizeof(text) - 2] = '\r';
  text[sizeof(text) - 1] = '\n';
  return std::string(first, text + sizeof(text));
}

}  // namespace connector::http::detail
