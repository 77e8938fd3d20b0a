#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravnik/dk_package_part_definition.h"
#include "dravnik/dk_package_version.h"

// Why a model package could not be read or written; the message names the file.
class dksPackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One part as stored in a package.
struct dksStoredPart {
  std::string partName;
  std::string contentType;
  std::string relationshipType;
  // Part name of the parent part; empty for the root part.
  std::string parentName;
  std::string content;
};

// Bounds on what reading a package may inflate; a package beyond them is
// refused with dksPackageError instead of taking the memory it asks for.
struct dksPackageReadLimits {
  // Inflated bytes of one part, the manifest included.
  std::uint64_t maxPartBytes = std::uint64_t{64} << 20;
  // Inflated bytes of all parts together.
  std::uint64_t maxTotalBytes = std::uint64_t{256} << 20;
  // Inflated bytes per stored byte of an entry, checked once an entry has
  // inflated past ratioFreeBytes (small texts compress well and are harmless).
  std::uint64_t maxRatio = 250;
  std::uint64_t ratioFreeBytes = std::uint64_t{1} << 20;
  // Longest text in the manifest, in bytes.
  std::size_t maxManifestTextBytes = std::size_t{64} << 10;
};

// A model package read from a file: a zip archive holding a manifest
// ("package.json": the release it was saved for and, per part, its name,
// content type, relationship type and parent) and one entry per part, named
// by the part name without its leading '/'. The parts the manifest lists are
// read when the reader is made, so that the file may be replaced while the
// reader lives; entries the manifest does not list are never inflated.
class dksPackageReader {
 public:
  static constexpr const char* kManifestEntry = "package.json";

  // dksPackageError for a file that cannot be opened, is no zip archive or
  // one that packages never are (see dk_zip_directory.h), has no readable
  // manifest, lacks a part the manifest lists, lists a part whose parent it
  // does not list, or inflates beyond `limits`.
  explicit dksPackageReader(const std::string& path, const dksPackageReadLimits& limits = {});

  const std::string& getPath() const { return path_; }
  DravnikVersion getSavedVersion() const { return savedVersion_; }

  bool hasPart(const dksPartDefinition& definition) const;
  // The part's content; std::out_of_range when the package has no such part.
  const std::string& readPart(const dksPartDefinition& definition) const;
  // Null when the package has no part of that name.
  const dksStoredPart* findPart(const std::string& partName) const;
  // Part names in manifest order.
  std::vector<std::string> getPartNames() const;

 private:
  std::string path_;
  DravnikVersion savedVersion_;
  std::vector<dksStoredPart> parts_;
};
