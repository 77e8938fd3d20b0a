/*
 * Guards JSON parsing in two independent ways: a scan of the raw bytes for text length, nesting
 * and integer range, and a parse that refuses repeated keys. Neither calls the other, so a caller
 * that wants the limits enforced must scan before parsing. The scan stops at the first fault.
 */
#include "json_text_scan.h"

#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/ParseHandler.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

namespace dk_detail {
namespace {

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether an integer token (optional '-', then digits) fits in 64 signed bits.
bool fitsInt64(std::string_view token) {
  const bool negative = !token.empty() && token[0] == '-';
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  for (std::size_t i = negative ? 1 : 0; i < token.size(); ++i) {
    const auto digit = static_cast<std::uint64_t>(token[i] - '0');
    // Tested before multiplying so that value cannot wrap. For 9223372036854775808 the last step
    // compares 922337203685477580 with (limit - 8) / 10 = 922337203685477579 and refuses; with a
    // minus sign the limit is one higher and it fits.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

std::string shown(std::string_view token) {
  constexpr std::size_t kShown = 40;
  return token.size() <= kShown ? std::string(token) : std::string(token.substr(0, kShown)) + "...";
}

// Keeps one key set per open object, so nested or sibling objects may reuse a key.
class UniqueKeyHandler : public Poco::JSON::ParseHandler {
 public:
  void startObject() override {
    keys_.emplace_back();
    ParseHandler::startObject();
  }
  void endObject() override {
    keys_.pop_back();
    ParseHandler::endObject();
  }
  void key(const std::string& k) override {
    if (!keys_.back().insert(k).second) {
      throw Poco::JSON::JSONException("key \"" + shown(k) + "\" appears twice in one object");
    }
    ParseHandler::key(k);
  }

 private:
  std::vector<std::unordered_set<std::string>> keys_;
};

}  // namespace

Poco::Dynamic::Var parseJsonWithUniqueKeys(const std::string& json) {
  Poco::JSON::Parser parser(new UniqueKeyHandler);
  return parser.parse(json);
}

std::string findJsonTextFault(std::string_view json, const JsonTextBounds& bounds) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      // A backslash skips two bytes, so an escaped quote does not end the text. An unfinished text
      // ending in a backslash can push i past the end, hence the min below.
      const std::size_t start = ++i;
      while (i < json.size() && json[i] != '"') i += json[i] == '\\' ? 2 : 1;
      if (std::min(i, json.size()) - start > bounds.maxTextBytes) {
        return "JSON text holds a text longer than " + std::to_string(bounds.maxTextBytes) +
               " bytes";
      }
    } else if (c == '[' || c == '{') {
      if (++depth > bounds.maxDepth) {
        return "JSON text nests deeper than " + std::to_string(bounds.maxDepth) + " levels";
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 is passed over, so the unsigned counter cannot wrap.
      --depth;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i + 1 < json.size() && isNumberChar(json[i + 1])) ++i;
      const std::string_view token = json.substr(start, i + 1 - start);
      // Fractions, exponents and runs such as 1-2 are left out; fitsInt64 expects digits after an
      // optional minus.
      if (token.find_first_of(".eE+") == std::string_view::npos &&
          token.find('-', 1) == std::string_view::npos && !fitsInt64(token)) {
        return "JSON text holds an integer out of the 64-bit range: " + shown(token);
      }
    }
  }
  return {};
}

}  // namespace dk_detail
