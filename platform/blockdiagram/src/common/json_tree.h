#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace dk_detail {

// One value of a parsed JSON text, held compactly: the readers build their
// results from it, and POCO's DOM costs 13-33 times the text it holds. It
// answers the questions the readers ask of a value the way POCO's Var does
// (a boolean counts as an integer; null is empty), and an object's members
// are kept sorted by key, the order POCO's objects give them in.
class JsonNode {
 public:
  using Members = std::vector<std::pair<std::string, JsonNode>>;
  using Items = std::vector<JsonNode>;

  JsonNode() = default;
  explicit JsonNode(bool b) : value_(b) {}
  explicit JsonNode(std::int64_t i) : value_(i) {}
  explicit JsonNode(double d) : value_(d) {}
  explicit JsonNode(std::string s) : value_(std::move(s)) {}
  explicit JsonNode(Items items) : value_(std::move(items)) {}
  explicit JsonNode(Members members) : value_(std::move(members)) {}

  bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  bool isBoolean() const { return std::holds_alternative<bool>(value_); }
  bool isInteger() const { return isBoolean() || std::holds_alternative<std::int64_t>(value_); }
  bool isString() const { return std::holds_alternative<std::string>(value_); }
  bool isArray() const { return std::holds_alternative<Items>(value_); }
  bool isObject() const { return std::holds_alternative<Members>(value_); }

  bool boolean() const { return std::get<bool>(value_); }
  // The value of an integer (or boolean) node.
  std::int64_t integer() const {
    return isBoolean() ? std::int64_t{boolean()} : std::get<std::int64_t>(value_);
  }
  const std::string& text() const { return std::get<std::string>(value_); }
  const Items& items() const { return std::get<Items>(value_); }
  const Members& members() const { return std::get<Members>(value_); }

  // The member named `key` of an object node, or nullptr.
  const JsonNode* find(const std::string& key) const;
  bool has(const std::string& key) const { return find(key) != nullptr; }

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Items, Members> value_;
};

// Parses `json` with POCO's parser (so its errors are POCO's) into a
// JsonNode, refusing an object that holds a key twice with
// Poco::JSON::JSONException. Integers beyond the signed 64-bit range are
// refused with Poco::RangeException.
JsonNode parseJsonTree(const std::string& json);

}  // namespace dk_detail
