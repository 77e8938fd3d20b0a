#pragma once

#include "kf/zero/io/serialization_output.h"
#include "kf/zero/model.h"

namespace kf::zero::io {

// Writes a model as JSON text: the model's top-level elements in order, each
// followed by everything it owns, depth first. Elements carry ids local to the
// text, which links and collections use; names and texts are UTF-8.
//
// Layout: {"format": "kf.zero.model", "version": 1, "uuid": <model uuid>,
//          "elements": [{"id": n, "class": <qualified name>, "uuid": ...,
//                        "name": ..., <feature>: <value>, ...}, ...]}
// Attributes are numbers, texts or arrays of four numbers (checksums); links
// and containments are an id or null; collections are arrays of ids.
//
// Throws `kf::zero::Exception` when a link or non-owning collection refers to
// a live element that is not part of the model's trees (it could not be read
// back), or when a name cannot be encoded as UTF-8.
class JSONSerializer {
 public:
  void setPrettyPrint(bool pretty) { pretty_ = pretty; }
  bool getPrettyPrint() const { return pretty_; }

  void serialize(const Model& model, const SerializationOutput& output) const;

 private:
  bool pretty_ = false;
};

}  // namespace kf::zero::io
