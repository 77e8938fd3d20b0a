/*
 * Parses LDAP filter text into a tree of nodes and evaluates that tree against property sets.
 * Building a filter from a string runs the parser once, which throws std::invalid_argument on bad
 * syntax; key hashes and the number and bool readings of plain values are worked out then, so
 * matching parses no filter text. The match calls obtain a Properties set and walk the tree from
 * its root; a leaf looks up its key, and the type of the stored property picks the comparison.
 * Writing the tree back gives a normalised text, on which equality and stream output rest. A
 * filter without a tree matches nothing.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <list>
#include <sstream>
#include <stdexcept>

#include "core.h"
#include "us/usLDAPFilter.h"
#include "us/usServiceReference.h"

namespace us {
namespace detail {

// The kind decides which fields carry meaning. And and Or hold at least one child, Not exactly
// one. A comparison uses the key fields with value, Substring uses them with pieces, and Present
// needs the key alone.
struct FilterNode {
  enum Kind { And, Or, Not, Equal, Approx, GreaterEq, LessEq, Present, Substring };
  Kind kind = Equal;
  std::vector<std::unique_ptr<const FilterNode>> children;
  std::string key;            // as written
  std::string lowerKey;       // for matching without regard to case
  std::size_t keyHash = 0;    // of lowerKey
  std::size_t exactHash = 0;  // of key
  std::string value;          // unescaped
  // Substring: pieces between the stars; the first and the last may be
  // empty (a leading or trailing star).
  std::vector<std::string> pieces;
  // The value read as a number or a bool, when it is one.
  bool isInteger = false;
  long long integer = 0;
  // Set for whole numbers too: "5" fills both integer and real, so it can be compared with a
  // floating-point property, while "2.5" fills only real.
  bool isReal = false;
  double real = 0;
  bool isBool = false;
  bool boolean = false;
};

namespace {

// Bounds the recursion of the parser, and with it that of evaluate and writeNode, which descend
// the same tree. The root has depth 0, so depth 256 is still accepted and 257 is refused.
constexpr int kMaxDepth = 256;

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Works on a trimmed copy and leaves node.value alone: in (n= 5) the number is 5, but a string
// property is still compared with the blank included. Text that fits none of the readings is not
// an error; the flags simply stay false.
void readNumber(FilterNode& node) {
  const std::string text = trim(node.value);
  if (text.empty()) return;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars accepts no leading plus sign.
  if (*first == '+') ++first;
  {
    long long v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    // Requiring ptr == last refuses partly numeric text: for "2.5" the integer reading stops at
    // the point. A whole number too large for long long yields an error code and is left to the
    // floating-point reading below.
    if (ec == std::errc() && ptr == last) {
      node.isInteger = true;
      node.integer = v;
    }
  }
  {
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec == std::errc() && ptr == last) {
      node.isReal = true;
      node.real = v;
    }
  }
  const std::string lower = toLower(text);
  if (lower == "true" || lower == "false") {
    node.isBool = true;
    node.boolean = lower == "true";
  }
}

// Recursive descent over one shared cursor, pos_. A filter is consumed up to and including its
// closing parenthesis, but parseItem and parseValue stop on that parenthesis so that parseFilter
// can take it. The text is held by reference and must outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::unique_ptr<const FilterNode> parse() {
    skipBlanks();
    auto root = parseFilter(0);
    skipBlanks();
    // Exactly one root is allowed, so "(a=1)(b=2)" ends here with an error.
    if (pos_ != text_.size()) fail("unexpected text after the filter");
    return root;
  }

 private:
  // The message reports the current pos_, so the cursor must stand at the offending place when
  // this is called.
  [[noreturn]] void fail(const std::string& what) const {
    std::string shown = text_.size() > 200 ? text_.substr(0, 200) + "..." : text_;
    throw std::invalid_argument("Invalid LDAP filter \"" + shown + "\": " + what + " at position " +
                                std::to_string(pos_));
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  // Must not be called at the end of the text; callers test atEnd first.
  char peek() const { return text_[pos_]; }
  void skipBlanks() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(peek()))) ++pos_;
  }
  void expect(char c) {
    if (atEnd() || peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  std::unique_ptr<const FilterNode> parseFilter(int depth) {
    if (depth > kMaxDepth) fail("filter nested too deeply");
    expect('(');
    skipBlanks();
    if (atEnd()) fail("unexpected end of the filter");
    // Filled in while still mutable, then handed out as a pointer to const.
    auto node = std::make_unique<FilterNode>();
    switch (peek()) {
      case '&':
      case '|': {
        node->kind = peek() == '&' ? FilterNode::And : FilterNode::Or;
        ++pos_;
        skipBlanks();
        while (!atEnd() && peek() == '(') {
          node->children.push_back(parseFilter(depth + 1));
          skipBlanks();
        }
        // An empty "(&)" is refused, since evaluate would take an And without children as true.
        if (node->children.empty()) fail("expected '('");
        break;
      }
      case '!':
        node->kind = FilterNode::Not;
        ++pos_;
        skipBlanks();
        // Just one operand is read; a second one, as in "(!(a=1)(b=2))", fails at the expect(')')
        // below.
        node->children.push_back(parseFilter(depth + 1));
        skipBlanks();
        break;
      default:
        parseItem(*node);
        break;
    }
    expect(')');
    return node;
  }

  void parseItem(FilterNode& node) {
    const std::size_t keyStart = pos_;
    while (!atEnd() && std::string_view("=<>~()").find(peek()) == std::string_view::npos) ++pos_;
    // Blanks around the name are dropped but those inside it stay: "( my key =x)" gives "my key".
    node.key = trim(text_.substr(keyStart, pos_ - keyStart));
    if (node.key.empty()) {
      // Moves the cursor back so that the error points to where the name should have begun.
      pos_ = keyStart;
      fail("missing attribute name");
    }
    node.lowerKey = toLower(node.key);
    // Both hashes are kept because one filter can be matched with or without regard to case. They
    // have to come from the same hash function that Properties::find expects, or lookups would
    // miss.
    node.keyHash = std::hash<std::string>()(node.lowerKey);
    node.exactHash = std::hash<std::string>()(node.key);
    if (atEnd()) fail("expected an operator (=, ~=, <=, >=)");
    const char op = peek();
    if (op == '=') {
      node.kind = FilterNode::Equal;
      ++pos_;
    } else if ((op == '~' || op == '<' || op == '>') && pos_ + 1 < text_.size() &&
               text_[pos_ + 1] == '=') {
      node.kind = op == '~'   ? FilterNode::Approx
                  : op == '<' ? FilterNode::LessEq
                              : FilterNode::GreaterEq;
      pos_ += 2;
    } else {
      fail("expected an operator (=, ~=, <=, >=)");
    }
    parseValue(node);
  }

  // Collects the value up to the closing parenthesis, starting a new piece at each wildcard:
  // "a*b*" becomes "a", "b" and an empty last piece. The number of pieces and whether they are
  // empty then settle the node's final kind.
  void parseValue(FilterNode& node) {
    std::vector<std::string> pieces(1);
    bool starred = false;
    while (!atEnd() && peek() != ')') {
      char c = peek();
      if (c == '(') fail("unescaped '(' in a value");
      if (c == '\\') {
        // The character after a backslash is taken literally, which is how a star or a parenthesis
        // gets into a value.
        ++pos_;
        if (atEnd()) fail("dangling escape");
        pieces.back() += peek();
      } else if (c == '*' && node.kind == FilterNode::Equal) {
        // A star is a wildcard only after a plain "="; with ~=, <= and >= it is an ordinary
        // character.
        starred = true;
        pieces.emplace_back();
      } else {
        pieces.back() += c;
      }
      ++pos_;
    }
    if (atEnd()) fail("expected ')'");
    if (!starred) {
      node.value = pieces.front();
      readNumber(node);
    } else if (pieces.size() == 2 && pieces[0].empty() && pieces[1].empty()) {
      // "(a=*)" leaves two empty pieces and asks only whether the key exists, whatever the type of
      // its value.
      node.kind = FilterNode::Present;
    } else {
      node.kind = FilterNode::Substring;
      node.pieces = std::move(pieces);
    }
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

// Anchors the first and last pieces to the ends of the text and finds the middle ones from left to
// right. Taking the leftmost hit each time leaves the most room for the pieces that follow.
bool matchSubstring(const std::string& text, const std::vector<std::string>& pieces) {
  const std::string& first = pieces.front();
  const std::string& last = pieces.back();
  if (text.size() < first.size() || text.compare(0, first.size(), first) != 0) return false;
  std::size_t pos = first.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (pieces[i].empty()) continue;
    pos = text.find(pieces[i], pos);
    if (pos == std::string::npos) return false;
    pos += pieces[i].size();
  }
  // The last piece may not overlap what is already matched: for "ab*ba" and the text "aba", pos is
  // 2, one character remains and two are needed, so there is no match. pos never exceeds the text
  // size, so the subtraction cannot wrap.
  return text.size() - pos >= last.size() &&
         text.compare(text.size() - last.size(), last.size(), last) == 0;
}

// Drops white space and case for ~=, so "My Name" and "myname" compare equal. The casts to
// unsigned char are required because the cctype functions are undefined for negative char values.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

bool compareText(const std::string& text, const FilterNode& node) {
  switch (node.kind) {
    case FilterNode::Equal:
      return text == node.value;
    case FilterNode::Approx:
      return squeeze(text) == squeeze(node.value);
    case FilterNode::GreaterEq:
      // Ordering of strings is lexicographic even when both look like numbers: "10" >= "9" is
      // false.
      return text >= node.value;
    case FilterNode::LessEq:
      return text <= node.value;
    case FilterNode::Substring:
      return matchSubstring(text, node.pieces);
    default:
      return false;
  }
}

// For numbers ~= means the same as =. Substring nodes must be handled before this call, as they
// would yield false here.
template <class T>
bool compareOrdered(const T& left, const T& right, FilterNode::Kind kind) {
  switch (kind) {
    case FilterNode::Equal:
    case FilterNode::Approx:
      return left == right;
    case FilterNode::GreaterEq:
      return left >= right;
    case FilterNode::LessEq:
      return left <= right;
    default:
      return false;
  }
}

// A fractional filter value is compared as double, so (n>=2.5) holds for 3 but not for 2.
// Substring works on the decimal digits: (n=1*) matches 12. A filter value that is no number does
// not match.
bool compareSigned(long long v, const FilterNode& node) {
  if (node.kind == FilterNode::Substring) return compareText(std::to_string(v), node);
  if (node.isInteger) return compareOrdered(v, node.integer, node.kind);
  if (node.isReal) return compareOrdered(static_cast<double>(v), node.real, node.kind);
  return false;
}

bool compareUnsigned(unsigned long long v, const FilterNode& node) {
  if (node.kind == FilterNode::Substring) return compareText(std::to_string(v), node);
  if (node.isInteger) {
    // No unsigned value is below zero, so a negative filter value can satisfy only >=. Casting -1
    // instead would give the largest unsigned value, and (n>=-1) would fail for 3.
    if (node.integer < 0) return node.kind == FilterNode::GreaterEq;
    return compareOrdered(v, static_cast<unsigned long long>(node.integer), node.kind);
  }
  if (node.isReal) return compareOrdered(static_cast<double>(v), node.real, node.kind);
  return false;
}

bool compareReal(double v, const FilterNode& node) {
  if (node.kind == FilterNode::Substring) return compareText(Any(v).ToString(), node);
  if (node.isReal) return compareOrdered(v, node.real, node.kind);
  return false;
}

// Declared ahead because sequences and their elements recurse into each other.
bool compareValue(const Any& value, const FilterNode& node);

// One matching element is enough, so (tags=a) holds for a list of a and b, while (!(tags=a))
// requires that no element equals a.
template <class Sequence>
bool compareAnyElement(const Sequence& sequence, const FilterNode& node) {
  for (const auto& element : sequence) {
    if (compareValue(Any(element), node)) return true;
  }
  return false;
}

// typeid compares exact types, so each integer width needs its own test before it is widened to
// the common signed or unsigned comparison. A type without a test here is compared through its
// ToString text, and an empty Any does not match.
bool compareValue(const Any& value, const FilterNode& node) {
  const std::type_info& type = value.Type();
  if (type == typeid(std::string)) return compareText(*any_cast<std::string>(&value), node);
  if (type == typeid(int)) return compareSigned(*any_cast<int>(&value), node);
  if (type == typeid(long)) return compareSigned(*any_cast<long>(&value), node);
  if (type == typeid(long long)) return compareSigned(*any_cast<long long>(&value), node);
  if (type == typeid(short)) return compareSigned(*any_cast<short>(&value), node);
  if (type == typeid(signed char)) return compareSigned(*any_cast<signed char>(&value), node);
  if (type == typeid(unsigned int)) return compareUnsigned(*any_cast<unsigned int>(&value), node);
  if (type == typeid(unsigned long)) return compareUnsigned(*any_cast<unsigned long>(&value), node);
  if (type == typeid(unsigned long long)) {
    return compareUnsigned(*any_cast<unsigned long long>(&value), node);
  }
  if (type == typeid(unsigned short))
    return compareUnsigned(*any_cast<unsigned short>(&value), node);
  if (type == typeid(unsigned char)) return compareUnsigned(*any_cast<unsigned char>(&value), node);
  if (type == typeid(double)) return compareReal(*any_cast<double>(&value), node);
  if (type == typeid(float)) return compareReal(*any_cast<float>(&value), node);
  if (type == typeid(bool)) {
    const bool b = *any_cast<bool>(&value);
    // The filter value must itself read as true or false, in either case; "1" does not match true.
    // Ordering a bool gives false.
    if (node.kind == FilterNode::Equal || node.kind == FilterNode::Approx) {
      return node.isBool && b == node.boolean;
    }
    return node.kind == FilterNode::Substring && compareText(b ? "true" : "false", node);
  }
  if (type == typeid(const char*)) {
    const char* text = *any_cast<const char*>(&value);
    return text && compareText(text, node);
  }
  if (type == typeid(char)) return compareText(std::string(1, *any_cast<char>(&value)), node);
  if (type == typeid(std::vector<std::string>)) {
    return compareAnyElement(*any_cast<std::vector<std::string>>(&value), node);
  }
  if (type == typeid(std::vector<Any>)) {
    for (const Any& element : *any_cast<std::vector<Any>>(&value)) {
      if (compareValue(element, node)) return true;
    }
    return false;
  }
  if (type == typeid(std::list<std::string>)) {
    return compareAnyElement(*any_cast<std::list<std::string>>(&value), node);
  }
  if (type == typeid(std::vector<int>))
    return compareAnyElement(*any_cast<std::vector<int>>(&value), node);
  if (type == typeid(std::vector<long>)) {
    return compareAnyElement(*any_cast<std::vector<long>>(&value), node);
  }
  if (value.Empty()) return false;
  return compareText(value.ToString(), node);
}

// Uses the value decoded in the entry where there is one; only the Other kind goes back to the
// original Any, so its value pointer must be set.
bool compareEntry(const PropertyEntry& entry, const FilterNode& node) {
  switch (entry.kind) {
    case PropertyEntry::String:
      return compareText(entry.text, node);
    case PropertyEntry::Signed:
      return compareSigned(entry.integer, node);
    case PropertyEntry::Unsigned:
      return compareUnsigned(entry.natural, node);
    case PropertyEntry::Real:
      return compareReal(entry.real, node);
    case PropertyEntry::Bool:
      // Wrapped in an Any again so that the rules for bools stay in one place, in compareValue.
      return compareValue(Any(entry.integer != 0), node);
    case PropertyEntry::Other:
      break;
  }
  return compareValue(*entry.value, node);
}

// The key and the hash must be of the same form as the keys in the set, lower case or as written.
const PropertyEntry* lookup(const Properties& props, const FilterNode& node) {
  return props.exactKeys() ? props.find(node.key, node.exactHash)
                           : props.find(node.lowerKey, node.keyHash);
}

// And and Or stop at the first child that decides the result. A comparison on a missing key is
// false, so (!(a=1)) is true for a set without a.
bool evaluate(const FilterNode& node, const Properties& props) {
  switch (node.kind) {
    case FilterNode::And:
      for (const auto& child : node.children) {
        if (!evaluate(*child, props)) return false;
      }
      return true;
    case FilterNode::Or:
      for (const auto& child : node.children) {
        if (evaluate(*child, props)) return true;
      }
      return false;
    case FilterNode::Not:
      return !evaluate(*node.children.front(), props);
    case FilterNode::Present:
      return lookup(props, node) != nullptr;
    default: {
      const PropertyEntry* entry = lookup(props, node);
      return entry && compareEntry(*entry, node);
    }
  }
}

// Escapes the four characters that parseValue treats specially, so that a written value parses
// back to the same text.
void escapeInto(std::ostream& os, const std::string& text) {
  for (char c : text) {
    if (c == '*' || c == '(' || c == ')' || c == '\\') os << '\\';
    os << c;
  }
}

// Keys are written in lower case and without the blanks that surrounded them, which makes "( Name
// =x)" come out as "(name=x)".
void writeNode(std::ostream& os, const FilterNode& node) {
  os << '(';
  switch (node.kind) {
    case FilterNode::And:
    case FilterNode::Or:
    case FilterNode::Not:
      os << (node.kind == FilterNode::And ? '&' : node.kind == FilterNode::Or ? '|' : '!');
      for (const auto& child : node.children) writeNode(os, *child);
      break;
    case FilterNode::Present:
      os << node.lowerKey << "=*";
      break;
    case FilterNode::Substring: {
      os << node.lowerKey << '=';
      // Stars go between pieces only, so an empty first or last piece restores the outer star: an
      // empty piece, "b" and another empty piece give "*b*".
      const char* sep = "";
      for (const auto& piece : node.pieces) {
        os << sep;
        escapeInto(os, piece);
        sep = "*";
      }
      break;
    }
    default:
      os << node.lowerKey
         << (node.kind == FilterNode::Equal    ? "="
             : node.kind == FilterNode::Approx ? "~="
             : node.kind == FilterNode::LessEq ? "<="
                                               : ">=");
      escapeInto(os, node.value);
      break;
  }
  os << ')';
}

}  // namespace
}  // namespace detail

LDAPFilter::LDAPFilter() = default;
LDAPFilter::~LDAPFilter() = default;
LDAPFilter::LDAPFilter(const LDAPFilter&) = default;
LDAPFilter& LDAPFilter::operator=(const LDAPFilter&) = default;

LDAPFilter::LDAPFilter(const std::string& filter) : root_(detail::Parser(filter).parse()) {}

// Without a tree the answer is false, so a caller for whom no filter means "accept" has to test
// for that before matching.
bool LDAPFilter::MatchLookup(const detail::Properties& properties) const {
  return root_ && detail::evaluate(*root_, properties);
}

bool LDAPFilter::Match(const ServiceReferenceBase& reference) const {
  if (!root_ || !reference) return false;
  // The shared pointer keeps this property set alive during the evaluation, even if the
  // registration's properties are replaced meanwhile; the lock is held only while the pointer is
  // copied.
  auto props = detail::CoreContext::registrationOf(reference)->properties();
  return MatchLookup(*props);
}

bool LDAPFilter::Match(const ServiceProperties& dictionary) const {
  return MatchLookup(detail::Properties(dictionary));
}

// Passing true keeps the keys as written, which makes lookup use the exact key and hash of each
// node.
bool LDAPFilter::MatchCase(const ServiceProperties& dictionary) const {
  return MatchLookup(detail::Properties(dictionary, true));
}

std::string LDAPFilter::ToString() const {
  if (!root_) return {};
  std::ostringstream os;
  detail::writeNode(os, *root_);
  return os.str();
}

// Compares the normalised texts: key case does not count, but the order of operands does, so
// (&(a=1)(b=2)) differs from (&(b=2)(a=1)). Two filters without a tree are equal.
bool LDAPFilter::operator==(const LDAPFilter& other) const {
  return ToString() == other.ToString();
}

std::ostream& operator<<(std::ostream& os, const LDAPFilter& filter) {
  return os << filter.ToString();
}

}  // namespace us
