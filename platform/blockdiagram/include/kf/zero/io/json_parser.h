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
// not UTF-8 or not JSON, nesting deeper than `kMaxJsonDepth`, an unknown
// format or class, unknown features, duplicate ids, references to ids that do
// not exist, elements owned twice, ownership cycles, ownership chains deeper
// than `kMaxOwnershipDepth`, and values of the wrong kind.
class JSONParser {
 public:
  static constexpr std::size_t kMaxJsonDepth = 64;
  static constexpr std::size_t kMaxOwnershipDepth = 512;

  JSONParser() = default;
  // Parses models whose root class is `rootClass`; fetching it makes sure the
  // meta-model it belongs to is loaded.
  explicit JSONParser(const meta::Class& rootClass) {}

  // With remapping on, every element and the model get fresh random uuids
  // instead of those stored in the text.
  void setShouldRemapUuids(bool remap) { remap_ = remap; }
  bool getShouldRemapUuids() const { return remap_; }

  void parseString(const std::string& utf8);
  // Reads the file and parses its content; an unreadable file throws.
  void parseFile(const std::string& path);

  // The model of the last successful parse (empty before the first).
  Model getModel() const { return model_; }

 private:
  bool remap_ = false;
  Model model_;
};

}  // namespace kf::zero::io
