// Parses arbitrary text as a model, with and without a root class and with
// uuid remapping, and writes back whatever was accepted. The only error
// allowed is kf::zero::Exception; a model that was read must write and read
// again, to the same text where the uuids are kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/exception.h"
#include "kf/zero/io/json_parser.h"
#include "kf/zero/io/json_serializer.h"

namespace {

using kf::zero::io::JSONParser;

void require(bool condition) {
  if (!condition) std::abort();
}

std::string written(const kf::zero::Model& model) {
  std::string text;
  kf::zero::io::JSONSerializer serializer;
  serializer.serialize(model, kf::zero::io::SerializationOutput::forUTF8String(text));
  return text;
}

void check(JSONParser& parser, const std::string& text) {
  try {
    parser.parseString(text);
  } catch (const kf::zero::Exception&) {
    return;
  }
  const kf::zero::Model model = parser.getModel();
  require(!model.isNull());
  const std::string first = written(model);
  JSONParser again;
  again.parseString(first);
  // Without remapping the uuids survive too, so the text is reproduced.
  if (!parser.getShouldRemapUuids()) require(written(again.getModel()) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  JSONParser plain;
  check(plain, text);
  JSONParser rooted(dk::sysarchModel::arch::SystemModel::metaClass());
  rooted.setShouldRemapUuids(true);
  check(rooted, text);
  return 0;
}
