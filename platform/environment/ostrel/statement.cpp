#include "statement.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "ocos/interpreter.h"

namespace ostrel {
namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool atEnd() {
    skipBlanks();
    return pos_ >= text_.size();
  }
  // Skips blanks before it looks, and take does so through it, so the grammar code need not handle
  // spacing. '\0' means the end of the line.
  char peek() { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  [[noreturn]] void fail(const std::string& reason) {
    throw std::invalid_argument("Syntax error: " + reason + ".");
  }

  std::string word() {
    skipBlanks();
    std::size_t start = pos_;
    while (pos_ < text_.size() && isWordChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  Value value() {
    char c = peek();
    if (c == '\'') return Value{quoted()};
    if (c == '{') return Value{cell()};
    std::string token = word();
    if (token.empty())
      fail(c == '\0' ? "an argument is missing" : std::string("unexpected '") + c + "'");
    char* end = nullptr;
    double number = std::strtod(token.c_str(), &end);
    // strtod must use up the whole token: 42 becomes a number, while 1:3 stops at the colon and
    // stays text. looksNumeric keeps the words inf and nan as texts, though strtod accepts them.
    if (end == token.c_str() + token.size() && looksNumeric(token)) return Value{number};
    return Value{token};
  }

 private:
  static bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
           c == '+' || c == '/' || c == ':' || c == '#';
  }
  static bool looksNumeric(const std::string& token) {
    char first = token[0];
    return std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' ||
           first == '.';
  }

  // After the opening quote this reads text_ directly, since peek would drop blanks inside the
  // text. In 'it''s' the quote after t is followed by another, so one quote is added and both are
  // passed; the final quote has none after it and ends the text.
  std::string quoted() {
    take('\'');
    std::string out;
    while (true) {
      if (pos_ >= text_.size()) fail("a text is not closed");
      char c = text_[pos_++];
      if (c != '\'') {
        out += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        out += '\'';
        ++pos_;
      } else {
        return out;
      }
    }
  }

  std::vector<Value> cell() {
    take('{');
    std::vector<Value> items;
    if (take('}')) return items;
    while (true) {
      // A value must follow a comma: {a,} fails at the closing brace.
      items.push_back(value());
      if (take('}')) return items;
      if (!take(',')) fail("expected ',' or '}' in a cell");
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool parseStatement(const std::string& line, Statement& statement) {
  Parser parser(line);
  if (parser.atEnd() || parser.peek() == '%') return false;
  // Drops what the caller's object held before. An empty or comment line has already returned and
  // leaves it untouched.
  statement = Statement{};
  statement.name = parser.word();
  if (statement.name.empty()) parser.fail("a statement begins with a name");
  if (parser.take('(')) {
    if (!parser.take(')')) {
      while (true) {
        statement.arguments.push_back(parser.value());
        if (parser.take(')')) break;
        if (!parser.take(',')) parser.fail("expected ',' or ')'");
      }
    }
    if (!parser.atEnd()) parser.fail("text after ')'");
    return true;
  }
  while (!parser.atEnd()) {
    statement.arguments.push_back(parser.value());
    // Commas are optional in this form: f a, b gives the same arguments as f a b.
    parser.take(',');
  }
  return true;
}

std::string formatValue(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value.data)) {
    std::string out = "'";
    for (char c : *text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  if (const auto* number = std::get_if<double>(&value.data))
    return ocos::interp::numberText(*number);
  std::string out = "{";
  const auto& items = std::get<std::vector<Value>>(value.data);
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : ", ") + formatValue(items[i]);
  }
  return out + "}";
}

}  // namespace ostrel
