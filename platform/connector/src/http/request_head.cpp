#include "request_head.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

namespace connector::http::detail {
namespace {

namespace beast = boost::beast;
using beast::http::field;

constexpr std::size_t kMaxFieldName = 256;

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// "a=1; b=x=y" gives a -> 1 and b -> x=y: the value of a cookie may hold '='
// (Base64 padding does).
void addCookies(std::string_view header, HeaderMap& cookies) {
  std::size_t at = 0;
  while (at <= header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view pair = trimmed(header.substr(at, end - at));
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        cookies.emplace(std::string(pair), std::string());
      } else {
        cookies.emplace(std::string(trimmed(pair.substr(0, eq))),
                        std::string(trimmed(pair.substr(eq + 1))));
      }
    }
    at = end + 1;
  }
}

bool sameText(std::string_view a, std::string_view b) {
  return beast::iequals(beast::string_view(a.data(), a.size()),
                        beast::string_view(b.data(), b.size()));
}

bool hasToken(std::string_view list, std::string_view token) {
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    if (sameText(trimmed(list.substr(at, end - at)), token)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

bool asksForWebSocket(const beast::http::request_header<>& head) {
  const auto upgrade = head.find(field::upgrade);
  return upgrade != head.end() && hasToken(view(upgrade->value()), "websocket");
}

bool isRefused(const beast::http::request_header<>& head) {
  const unsigned version = head.version();
  if (version != 10 && version != 11) return true;
  const std::size_t hosts = head.count(field::host);
  if (hosts > 1 || (version == 11 && hosts == 0)) return true;
  if (head.count(field::content_length) > 1) return true;
  const std::size_t codings = head.count(field::transfer_encoding);
  if (codings > 0) {
    // Only chunked is spoken; anything else would leave the body's end
    // open to two readings.
    if (codings > 1 || version == 10 || head.count(field::content_length) > 0) return true;
    if (!sameText(trimmed(view(head[field::transfer_encoding])), "chunked")) return true;
  }
  for (const auto& f : head) {
    if (f.name_string().size() > kMaxFieldName) return true;
  }
  return asksForWebSocket(head) && head.method() != beast::http::verb::get;
}

std::unique_ptr<HttpRequest> convertHead(const beast::http::request_header<>& head) {
  auto converted = std::make_unique<HttpRequest>();
  converted->method = lowerCase(view(head.method_string()));
  const std::string_view target = view(head.target());
  const std::size_t question = target.find('?');
  converted->path = std::string(target.substr(0, question));
  if (question != std::string_view::npos)
    converted->query = std::string(target.substr(question + 1));
  for (const auto& f : head) {
    std::string name = lowerCase(view(f.name_string()));
    const std::string_view value = view(f.value());
    if (name == "cookie") addCookies(value, converted->cookies);
    converted->headers.emplace(std::move(name), std::string(value));
  }
  return converted;
}

}  // namespace connector::http::detail
