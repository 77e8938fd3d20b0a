// Loads arbitrary text as a diagram description; the only error allowed is
// DKDiagramLoadError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dravnik/dk_diagram_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    loadDiagramFromJson(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const DKDiagramLoadError&) {
  }
  return 0;
}
