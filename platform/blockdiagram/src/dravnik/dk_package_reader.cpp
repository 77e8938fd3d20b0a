/*
 * Loads a complete model package into memory during construction and answers later queries from
 * that copy, without opening the file again. The constructor reads the zip directory, then the
 * manifest, then the content of each part the manifest lists, charging every part to a shared byte
 * budget. Helpers report a bad package by throwing, and the constructor adds the path to the
 * message. Lookups by part name all go through one linear search over the stored parts.
 */
#include "dravnik/dk_package_reader.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <fstream>
#include <limits>
#include <new>

#include "../common/json_text_scan.h"
#include "dk_package_limits.h"
#include "dk_zip_directory.h"

namespace {

// Part names start with a slash but zip entries do not, so "/a/b" is looked up as "a/b".
std::string entryName(const std::string& partName) {
  return !partName.empty() && partName[0] == '/' ? partName.substr(1) : partName;
}

std::string readEntry(std::istream& in, const dk_detail::ZipDirectory& zip, const std::string& name,
                      std::uint64_t limit, const dksPackageReadLimits& limits) {
  const dk_detail::ZipDirectory::Entry* entry = zip.find(name);
  if (entry == nullptr) throw dksPackageError("missing entry '" + name + "'");
  return zip.read(in, *entry, limit, limits);
}

// The type is tested before the value is fetched because POCO would convert a number to text. An
// empty text passes; for "parent" it means the part has none.
std::string textField(const Poco::JSON::Object::Ptr& o, const char* key) {
  if (!o->has(key) || !o->get(key).isString())
    throw dksPackageError(std::string("manifest part without text field '") + key + "'");
  return o->getValue<std::string>(key);
}

Poco::JSON::Object::Ptr parseManifest(const std::string& text, const dksPackageReadLimits& limits) {
  const std::string fault = dk_detail::findManifestFault(text, limits);
  if (!fault.empty()) throw dksPackageError(fault);
  // A root that is not an object makes extract throw a Poco exception, which the constructor turns
  // into a package error.
  Poco::JSON::Object::Ptr manifest =
      dk_detail::parseJsonWithUniqueKeys(text).extract<Poco::JSON::Object::Ptr>();
  if (!manifest || !manifest->has("release") || !manifest->isArray("parts"))
    throw dksPackageError("manifest lacks its release or parts");
  return manifest;
}

std::int32_t releaseOf(const Poco::JSON::Object& manifest) {
  const Poco::Dynamic::Var release = manifest.get("release");
  // POCO counts a boolean as an integer, so `true` has to be excluded separately.
  if (!release.isInteger() || release.isBoolean())
    throw dksPackageError("manifest release is not an integer");
  const auto value = release.convert<Poco::Int64>();
  // The range is checked in 64 bits before narrowing: 2147483648 is refused instead of wrapping to
  // a negative release.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    throw dksPackageError("manifest release " + std::to_string(value) + " is out of range");
  return static_cast<std::int32_t>(value);
}

}  // namespace

dksPackageReader::dksPackageReader(const std::string& path, const dksPackageReadLimits& limits)
    : path_(path), savedVersion_(DravnikVersion::getCurrent()) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // Thrown outside the try block, so a file that cannot be opened is not reported as corrupt.
  if (!in) throw dksPackageError("Cannot open the model package '" + path + "'.");
  try {
    // The stream was opened at its end, so its position is the file size.
    const std::streamoff size = in.tellg();
    if (size < 0) throw dksPackageError("cannot tell the file's size");
    const dk_detail::ZipDirectory zip(in, static_cast<std::uint64_t>(size));
    auto manifest =
        parseManifest(readEntry(in, zip, kManifestEntry, limits.maxPartBytes, limits), limits);
    // Replaces the current version, which the initializer list set only as a starting value.
    savedVersion_ = DravnikVersion(releaseOf(*manifest));
    Poco::JSON::Array::Ptr parts = manifest->getArray("parts");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      Poco::JSON::Object::Ptr p = parts->getObject(static_cast<unsigned>(i));
      if (!p) throw dksPackageError("manifest part that is no object");
      dksStoredPart part;
      part.partName = textField(p, "name");
      part.contentType = textField(p, "contentType");
      part.relationshipType = textField(p, "relationshipType");
      part.parentName = textField(p, "parent");
      // The same rule as the writer's, so that what loads can be saved.
      if (part.partName.size() < 2 || part.partName[0] != '/' ||
          part.partName.substr(1) == kManifestEntry)
        throw dksPackageError("'" + part.partName + "' cannot name a part");
      // Looks only at parts already stored, so this must come before the push_back below.
      if (findPart(part.partName) != nullptr)
        throw dksPackageError("part '" + part.partName + "' listed twice");
      // The smaller of the two allowances applies: with 100 bytes per part, 250 in total and 200
      // used, the next part gets 50. The subtraction relies on total never exceeding
      // maxTotalBytes.
      const std::uint64_t room = std::min(limits.maxPartBytes, limits.maxTotalBytes - total);
      part.content = readEntry(in, zip, entryName(part.partName), room, limits);
      total += part.content.size();
      parts_.push_back(std::move(part));
    }
    // A part whose parent is missing would make every later save fail.
    for (const dksStoredPart& part : parts_) {
      // Checked after all parts are loaded, because a parent may be listed after its child.
      if (!part.parentName.empty() && findPart(part.parentName) == nullptr)
        throw dksPackageError("part '" + part.partName + "' names the parent '" + part.parentName +
                              "', which the package does not list");
    }
  } catch (const dksPackageError& e) {
    throw dksPackageError("The model package '" + path + "' is corrupt: " + e.what());
  } catch (const Poco::Exception& e) {
    throw dksPackageError("The model package '" + path + "' is corrupt: " + e.displayText());
  } catch (const std::bad_alloc&) {
    throw dksPackageError("The model package '" + path + "' is too large to read.");
  }
}

bool dksPackageReader::hasPart(const dksPartDefinition& definition) const {
  return findPart(definition.getPartName()) != nullptr;
}

// The reference points into the reader's own storage, so it must not outlive the reader. An absent
// part throws std::out_of_range, not dksPackageError; hasPart tells beforehand.
const std::string& dksPackageReader::readPart(const dksPartDefinition& definition) const {
  const dksStoredPart* part = findPart(definition.getPartName());
  if (part == nullptr)
    throw std::out_of_range("The model package '" + path_ + "' has no part '" +
                            definition.getPartName() + "'.");
  return part->content;
}

// The pointer goes into parts_ and would dangle once that vector grows.
const dksStoredPart* dksPackageReader::findPart(const std::string& partName) const {
  for (const dksStoredPart& part : parts_)
    if (part.partName == partName) return &part;
  return nullptr;
}

// Names come in manifest order, with their leading slash.
std::vector<std::string> dksPackageReader::getPartNames() const {
  std::vector<std::string> names;
  for (const dksStoredPart& part : parts_) names.push_back(part.partName);
  return names;
}
