#include "container_json.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "../http/json_text.h"
#include "../http/utf8.h"
#include "connector/stand_in/mobile_route_hops.h"

namespace connector::stand_in::detail {
namespace {

using container::v1::ContainerEntry;
using container::v1::ContainerRequest;

constexpr int kMaxDepth = 256;

// A cursor over the text; every way out of a rule that does not match is an
// UnreadableRequest.
class Reader {
 public:
  explicit Reader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  [[noreturn]] void fail(const char* what) const { throw UnreadableRequest(what); }

  void skipSpace() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  // The next character that is not white space, without taking it; 0 at the end.
  char peek() {
    skipSpace();
    return at_ == end_ ? '\0' : *at_;
  }

  void expect(char c, const char* what) {
    if (peek() != c) fail(what);
    ++at_;
  }

  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }

  void expectEnd() {
    if (peek() != '\0' || at_ != end_) fail("text after the end");
  }

  // Calls member(name) for each member of an object, the value being next.
  template <typename F>
  void object(F&& member) {
    expect('{', "not an object");
    if (take('}')) return;
    do {
      if (peek() != '"') fail("member name expected");
      const std::string name = string();
      expect(':', "':' expected");
      member(name);
    } while (take(','));
    expect('}', "'}' expected");
  }

  // Calls element() for each element of an array, the element being next.
  template <typename F>
  void array(F&& element) {
    expect('[', "not a list");
    if (take(']')) return;
    do element();
    while (take(','));
    expect(']', "']' expected");
  }

  // A string value, unescaped.
  std::string string() {
    expect('"', "text expected");
    std::string out;
    for (;;) {
      const char* start = at_;
      for (;;) {
        while (at_ != end_ && plain(*at_)) ++at_;
        if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x80) break;
        utf8Sequence();
      }
      out.append(start, at_);
      if (at_ == end_) fail("unterminated text");
      const char c = *at_++;
      if (c == '"') return out;
      if (c != '\\') fail("control character in text");
      if (at_ == end_) fail("unterminated text");
      switch (*at_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          appendUtf8(out, codePoint());
          break;
        default:
          fail("unknown escape");
      }
    }
  }

  // A text, number or truth value as text; anything else fails with what.
  std::string scalarText(const char* what) {
    const char c = peek();
    if (c == '"') return string();
    const char* start = at_;
    if (c == 't' || c == 'f') {
      literal(c == 't' ? "true" : "false");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      number();
    } else {
      fail(what);
    }
    return std::string(start, at_);
  }

  // The number of elements of the list that is next, left where it is, so
  // that it can be read into storage of its size.
  std::size_t countElements() {
    const char* const start = at_;
    std::size_t count = 0;
    array([&] {
      skipValue();
      ++count;
    });
    at_ = start;
    return count;
  }

  // Checks and passes over any value.
  void skipValue(int depth = 0) {
    if (depth > kMaxDepth) fail("nested too deeply");
    switch (peek()) {
      case '{':
        object([&](const std::string&) { skipValue(depth + 1); });
        return;
      case '[':
        array([&] { skipValue(depth + 1); });
        return;
      case '"':
        string();
        return;
      case 'n':
        literal("null");
        return;
      default:
        scalarText("value expected");
    }
  }

 private:
  // A byte of text that stands for itself: ASCII, neither a control
  // character nor '"' or '\\'.
  static bool plain(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x80 && c != '"' && c != '\\';
  }

  // Passes over one UTF-8 sequence of two to four bytes, its lead byte being
  // next: a reply that echoed anything else would be no JSON text.
  void utf8Sequence() {
    const std::size_t length = http::detail::utf8SequenceAt(at_, end_);
    if (length == 0) fail("not UTF-8");
    at_ += length;
  }

  void literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word) {
      fail("value expected");
    }
    at_ += word.size();
  }

  bool digit() const { return at_ != end_ && *at_ >= '0' && *at_ <= '9'; }

  void digits() {
    if (!digit()) fail("digit expected");
    while (digit()) ++at_;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  void number() {
    if (*at_ == '-') ++at_;
    if (at_ != end_ && *at_ == '0') {
      ++at_;
    } else {
      digits();
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      digits();
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      digits();
    }
  }

  unsigned hex4() {
    if (end_ - at_ < 4) fail("short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail("bad \\u escape");
      }
    }
    return value;
  }

  // After "\u": one code point, a surrogate pair taken whole.
  std::uint32_t codePoint() {
    const unsigned first = hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone low surrogate");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') fail("lone high surrogate");
    at_ += 2;
    const unsigned second = hex4();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone high surrogate");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  const char* at_;
  const char* const end_;
};

ContainerEntry readEntry(Reader& in) {
  if (in.peek() != '{') in.fail("message not an object");
  ContainerEntry entry;
  in.object([&](const std::string& name) {
    if (name == "content") {
      entry.content = in.scalarText("content not text");
    } else if (name == "properties" && in.peek() == '{') {
      container::v1::PropertyMap properties;
      in.object([&](const std::string& key) {
        std::string value = in.scalarText("property not text");
        properties.erase(key);
        properties.emplace(key, std::move(value));
      });
      entry.properties = std::move(properties);
    } else {
      in.skipValue(1);
    }
  });
  return entry;
}

// Adds the entries of each list to counted before it reads them, refusing
// more than most in all.
std::map<std::string, std::vector<ContainerEntry>> readMessages(Reader& in, std::size_t& counted,
                                                                std::size_t most) {
  if (in.peek() != '{') in.fail("no messages");
  std::map<std::string, std::vector<ContainerEntry>> messages;
  in.object([&](const std::string& name) {
    if (in.peek() != '[') in.fail("messages not in a list");
    const std::size_t count = in.countElements();
    if (count > most - counted) {
      throw TooManyMessages("more than " + std::to_string(most) + " messages");
    }
    counted += count;
    std::vector<ContainerEntry> entries;
    entries.reserve(count);
    in.array([&] { entries.push_back(readEntry(in)); });
    messages.insert_or_assign(name, std::move(entries));
  });
  return messages;
}

// Text as a JSON string, quotes included, as the platform's JSON writer
// writes it.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  http::detail::appendJsonEscaped(out, text, http::detail::HexDigits::kUpper);
  out += '"';
}

}  // namespace

std::unique_ptr<ContainerRequest> parseContainerJson(std::string_view text,
                                                     std::size_t maxMessages) {
  Reader in(text);
  if (in.peek() != '{') in.fail("no object");
  auto request = std::make_unique<ContainerRequest>();
  bool found = false;
  std::size_t counted = 0;
  in.object([&](const std::string& name) {
    if (name == "messages") {
      request->entries = readMessages(in, counted, maxMessages);
      found = true;
    } else {
      in.skipValue(1);
    }
  });
  in.expectEnd();
  if (!found) in.fail("no messages");
  return request;
}

std::string repliesJson(const container::v1::ContainerResponse& response) {
  std::string out = "{\"replies\":{";
  // Room for the replies as they are without escapes, which most are, so
  // that a long reply is not copied as it grows.
  std::size_t size = out.size() + 2;
  for (const auto& [name, messages] : response.replies) {
    size += name.size() + 6;
    for (const auto& message : messages) {
      const auto* text = dynamic_cast<const TextMessage*>(message.get());
      size += (text ? text->text.size() : 1) + 3;
    }
  }
  out.reserve(size);
  bool firstName = true;
  for (const auto& [name, messages] : response.replies) {
    if (!firstName) out += ',';
    firstName = false;
    appendJsonString(out, name);
    out += ":[";
    bool firstReply = true;
    for (const auto& message : messages) {
      if (!firstReply) out += ',';
      firstReply = false;
      const auto* text = dynamic_cast<const TextMessage*>(message.get());
      appendJsonString(out, text ? std::string_view(text->text) : std::string_view("?"));
    }
    out += ']';
  }
  out += "}}";
  return out;
}

}  // namespace connector::stand_in::detail
