/*
 * Turns JSON text into a JsonNode tree from parser events and looks members up in it. An opening
 * brace or bracket pushes a frame; the matching close pops it, and the finished node goes to the
 * frame below or becomes the root. Members are sorted when their object closes, which the binary
 * search in find depends on.
 */
#include "json_tree.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Handler.h>
#include <Poco/JSON/JSONException.h>
#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

namespace dk_detail {
namespace {

std::string shown(const std::string& key) {
  constexpr std::size_t kShown = 40;
  return key.size() <= kShown ? key : key.substr(0, kShown) + "...";
}

// Builds a JsonNode while POCO's parser reads the text, so the text is held
// once more as compact nodes and never as POCO's DOM.
class TreeHandler : public Poco::JSON::Handler {
 public:
  JsonNode take() { return std::move(root_); }

  void reset() override {
    frames_.clear();
    root_ = JsonNode();
  }
  void startObject() override { frames_.emplace_back(true); }
  void endObject() override {
    // The frame comes off the stack before add runs, because add attaches to frames_.back(), which
    // must by then be the parent.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    std::sort(frame.members.begin(), frame.members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    frame.members.shrink_to_fit();
    add(JsonNode(std::move(frame.members)));
  }
  void startArray() override { frames_.emplace_back(false); }
  void endArray() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    frame.items.shrink_to_fit();
    add(JsonNode(std::move(frame.items)));
  }
  void key(const std::string& k) override {
    Frame& frame = frames_.back();
    if (frame.seen(k)) {
      throw Poco::JSON::JSONException("key \"" + shown(k) + "\" appears twice in one object");
    }
    // Held until the value is complete; for a nested object or array that is after its own frame
    // has closed.
    frame.key = k;
  }
  void null() override { add(JsonNode()); }
  void value(int v) override { add(JsonNode(std::int64_t{v})); }
  void value(unsigned v) override { add(JsonNode(std::int64_t{v})); }
  void value(Poco::Int64 v) override { add(JsonNode(std::int64_t{v})); }
  void value(Poco::UInt64 v) override {
    // 9223372036854775807 is kept; 9223372036854775808 does not fit the signed type of the cast
    // below, so it is refused.
    if (v > static_cast<Poco::UInt64>(std::numeric_limits<std::int64_t>::max())) {
      throw Poco::RangeException("Value too large.");
    }
    add(JsonNode(static_cast<std::int64_t>(v)));
  }
  void value(const std::string& v) override { add(JsonNode(v)); }
  void value(double d) override { add(JsonNode(d)); }
  void value(bool b) override { add(JsonNode(b)); }

 private:
  struct Frame {
    explicit Frame(bool isObject) : object(isObject) {}

    // Whether this object already holds `k`; a small object is searched,
    // a large one keeps a set of its keys.
    bool seen(const std::string& k) {
      constexpr std::size_t kScanned = 16;
      if (members.size() < kScanned) {
        return std::any_of(members.begin(), members.end(),
                           [&](const auto& m) { return m.first == k; });
      }
      // Filled once, at the seventeenth key: the 16 stored keys go in, then k joins them. From
      // there on each accepted key is inserted here, so the set stays complete.
      if (keys.empty()) {
        for (const auto& m : members) keys.insert(m.first);
      }
      return !keys.insert(k).second;
    }

    bool object;
    std::string key;
    JsonNode::Members members;
    JsonNode::Items items;
    std::unordered_set<std::string> keys;
  };

  void add(JsonNode node) {
    if (frames_.empty()) {
      root_ = std::move(node);
      return;
    }
    Frame& frame = frames_.back();
    if (frame.object) {
      frame.members.emplace_back(std::move(frame.key), std::move(node));
      // The move leaves the string with an unspecified value; clearing makes it empty again.
      frame.key.clear();
    } else {
      frame.items.push_back(std::move(node));
    }
  }

  std::vector<Frame> frames_;
  JsonNode root_;
};

}  // namespace

const JsonNode* JsonNode::find(const std::string& key) const {
  if (!isObject()) return nullptr;
  const Members& m = members();
  // With members a and c, a search for b lands on c, and the key comparison then gives nullptr.
  auto it = std::lower_bound(m.begin(), m.end(), key, [](const auto& member, const std::string& k) {
    return member.first < k;
  });
  return it != m.end() && it->first == key ? &it->second : nullptr;
}

JsonNode parseJsonTree(const std::string& json) {
  // The parser's smart pointer owns the handler. The raw pointer is valid only while parser lives,
  // so the tree is moved out before the function ends.
  auto* handler = new TreeHandler;
  Poco::JSON::Parser parser{Poco::JSON::Handler::Ptr(handler)};
  parser.parse(json);
  return handler->take();
}

}  // namespace dk_detail
