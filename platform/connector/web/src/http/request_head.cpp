#include "request_head.h"

#include <algorithm>
#include <cctype>
#include <optional>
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

// uri-host ":" port, as CONNECT names where to go.
bool isAuthorityForm(std::string_view target) {
  const std::size_t colon = target.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == target.size()) return false;
  const std::string_view port = target.substr(colon + 1);
  return target.find_first_of("/?#@") == std::string_view::npos &&
         std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
}

struct Target {
  std::string_view path;
  std::string_view query;
};

// The path and query that the target names: an origin-form target split at
// its first '?', an absolute-form one ("http://host/path?query") the same
// way after its scheme and authority, the asterisk form as itself. None for
// a target of no form, or of a form that the method does not take.
std::optional<Target> targetOf(beast::http::verb method, std::string_view target) {
  using beast::http::verb;
  if (method == verb::connect) return std::nullopt;
  if (target == "*") {
    if (method != verb::options) return std::nullopt;
    return Target{target, {}};
  }
  std::string_view rest = target;
  if (target.empty() || target.front() != '/') {
    // An http or https URI with a host and no user information.
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = target.substr(0, colon);
    if (!sameText(scheme, "http") && !sameText(scheme, "https")) return std::nullopt;
    if (target.substr(colon + 1, 2) != "//") return std::nullopt;
    rest = target.substr(colon + 3);
    // A target carries no fragment, so a '#' leaves it of no form.
    const std::size_t end = std::min(rest.find_first_of("/?"), rest.size());
    const std::string_view authority = rest.substr(0, end);
    if (authority.empty() || authority.find_first_of("@#") != std::string_view::npos) {
      return std::nullopt;
    }
    rest = rest.substr(end);
  }
  const std::size_t question = rest.find('?');
  Target named{rest.substr(0, question), {}};
  if (question != std::string_view::npos) named.query = rest.substr(question + 1);
  if (named.path.empty()) named.path = "/";
  return named;
}

bool hasTargetOfItsForm(const beast::http::request_header<>& head) {
  if (head.method() == beast::http::verb::connect) return isAuthorityForm(view(head.target()));
  return targetOf(head.method(), view(head.target())).has_value();
}

bool isRefused(const beast::http::request_header<>& head) {
  const unsigned version = head.version();
  if (version != 10 && version != 11) return true;
  if (!hasTargetOfItsForm(head)) return true;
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

}  // namespace

bool asksForWebSocket(const beast::http::request_header<>& head) {
  const auto upgrade = head.find(field::upgrade);
  return upgrade != head.end() && hasToken(view(upgrade->value()), "websocket");
}

std::optional<Refusal> refusalOf(const beast::http::request_header<>& head) {
  if (isRefused(head)) return Refusal{400, "Bad request."};
  // Methods are case-sensitive, so "post" is no POST: the parser knows the
  // registered ones as they are written. CONNECT asks for a tunnel, which
  // this server does not make.
  const beast::http::verb method = head.method();
  if (method == beast::http::verb::unknown || method == beast::http::verb::connect) {
    return Refusal{501, "Not implemented."};
  }
  return std::nullopt;
}

std::unique_ptr<HttpRequest> convertHead(const beast::http::request_header<>& head) {
  auto converted = std::make_unique<HttpRequest>();
  converted->method = lowerCase(view(head.method_string()));
  const std::string_view target = view(head.target());
  if (const std::optional<Target> named = targetOf(head.method(), target)) {
    converted->path = std::string(named->path);
    converted->query = std::string(named->query);
  } else {
    converted->path = std::string(target);
  }
  for (const auto& f : head) {
    std::string name = lowerCase(view(f.name_string()));
    const std::string_view value = view(f.value());
    if (name == "cookie") addCookies(value, converted->cookies);
    converted->headers.emplace(std::move(name), std::string(value));
  }
  return converted;
}

}  // namespace connector::http::detail
