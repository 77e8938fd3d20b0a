#pragma once

#include <cstddef>
#include <string>

#include "kf/zero/meta/class.h"
#include "kf/zero/model.h"

namespace kf::zero::io {

// Reads the JSON text that JSONSerializer writes into a new model.
//
// The text is read completely into a fresh model that is handed out only when
// everything checked out; on any error `kf::zero::Exception` is thrown and the
// parser keeps the model of its last successful parse. Refused: text that is
// longer than the input bound, not UTF-8 or not JSON, nesting deeper than
// `kMaxJsonDepth`, integers outside 64 bits, texts longer than the text bound,
// an unknown
// format or class, unknown features, duplicate ids, references to ids that do
// not exist, elements owned twice, ownership cycles, ownership chains deeper
// than `kMaxOwnershipDepth`, and values of the wrong kind.
class JSONParser {
 public:
  static constexpr std::size_t kMaxJsonDepth = 64;
  static constexpr std::size_t kMaxOwnershipDepth = 512;
  // The reader holds several copies of what it reads (the DOM, the wide
  // names), so both bounds keep its memory a small multiple of the text.
  static constexpr std::size_t kDefaultMaxInputBytes = std::size_t{64} << 20;
  static constexpr std::size_t kDefaultMaxTextBytes = std::size_t{1} << 20;

  JSONParser() = default;
  // Parses models whose root class is `rootClass`; fetching it makes sure the
  // meta-model it belongs to is loaded.
  explicit JSONParser(const meta::Class& rootClass) {}

  // With remapping on, every element and the model get fresh random uuids
  // instead of those stored in the text.
  void setShouldRemapUuids(bool remap) { remap_ = remap; }
  bool getShouldRemapUuids() const { return remap_; }

  // Longest model text accepted, in bytes.
  void setMaxInputBytes(std::size_t bytes) { maxInputBytes_ = bytes; }
  // Longest single text (a name or a text attribute) accepted, in bytes.
  void setMaxTextBytes(std::size_t bytes) { maxTextBytes_ = bytes; }

  void parseString(const std::string& utf8);
  // Reads the file and parses its content; an unreadable file throws.
  void parseFile(const std::string& path);

  // The model of the last successful parse (empty before the first).
  Model getModel() const { return model_; }

 private:
  bool remap_ = false;
  std::size_t maxInputBytes_ = kDefaultMaxInputBytes;
  std::size_t maxTextBytes_ = kDefaultMaxTextBytes;
  Model model_;
};

}  // namespace kf::zero::io
