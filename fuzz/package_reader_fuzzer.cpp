// Reads arbitrary bytes as a model package file. The only error allowed is
// dksPackageError. A package that was read saves again, keeping every part
// from it, unless it has no root part, and the saved package reads back with
// the same parts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dravnik/dk_package_reader.h"
#include "dravnik/dk_package_writer.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// In the test's scratch folder when replayed as a test, else the system's
// temporary folder; the name is the process's own, so that parallel runs do
// not share a file.
std::string scratch(const char* what) {
  static const std::filesystem::path folder = [] {
    const char* tmp = std::getenv("TEST_TMPDIR");
    return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
  }();
  return (folder / ("fuzz_package_" + std::to_string(getpid()) + what)).string();
}

// The input's files go when it is done, whichever way it ends.
struct RemovedAfterwards {
  ~RemovedAfterwards() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
  std::vector<std::string> paths;
};

bool sameParts(const dksPackageReader& a, const dksPackageReader& b) {
  if (a.getPartNames() != b.getPartNames()) return false;
  for (const std::string& name : a.getPartNames()) {
    const dksStoredPart* x = a.findPart(name);
    const dksStoredPart* y = b.findPart(name);
    if (x->content != y->content || x->parentName != y->parentName ||
        x->contentType != y->contentType || x->relationshipType != y->relationshipType) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = scratch(".in.dkpkg");
  const std::string out = scratch(".out.dkpkg");
  const RemovedAfterwards removed{{in, out}};
  std::ofstream(in, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  dksPackageReadLimits limits;
  limits.maxPartBytes = 1u << 20;
  limits.maxTotalBytes = 4u << 20;
  std::unique_ptr<dksPackageReader> reader;
  try {
    reader = std::make_unique<dksPackageReader>(in, limits);
  } catch (const dksPackageError&) {
    return 0;
  }
  bool hasRoot = false;
  dksPackageWriter writer(out, reader.get(), reader->getSavedVersion());
  for (const std::string& name : reader->getPartNames()) {
    hasRoot = hasRoot || reader->findPart(name)->parentName.empty();
    require(writer.keepPart(dksPartDefinition(name, name, "", "", nullptr)));
  }
  try {
    writer.commit();
  } catch (const dksPackageError&) {
    require(!hasRoot);
    return 0;
  }
  require(hasRoot);
  require(sameParts(*reader, dksPackageReader(out, limits)));
  return 0;
}
