/*
 * Gathers the parts of a package in memory and writes them in one go as a zip archive whose first
 * entry is a JSON manifest. Parts come from the caller through writePart, or are copied from an
 * optional source reader by keepPart and keepUntouchedParts. Names the caller has written, kept or
 * dropped are remembered in touched_, so keepUntouchedParts has to run after those calls to carry
 * over just the rest. Nothing reaches the disk before commit, which checks parents and limits,
 * fills a temporary file and then moves it over the package.
 */
#include "dravnik/dk_package_writer.h"

#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipArchive.h>

#include <cstdint>
#include <sstream>

#include "dk_package_limits.h"
#include "file_replacement.h"

namespace {

// The content stays empty for the caller to fill in. A definition without a parent gives an empty
// parentName, which is how commit recognises a root part.
dksStoredPart describe(const dksPartDefinition& definition) {
  dksStoredPart part;
  part.partName = definition.getPartName();
  part.contentType = definition.getContentType();
  part.relationshipType = definition.getRelationshipType();
  if (definition.getParent() != nullptr) part.parentName = definition.getParent()->getPartName();
  return part;
}

void addEntry(Poco::Zip::Compress& zip, const std::string& name, const std::string& content) {
  std::istringstream in(content);
  zip.addFile(in, Poco::DateTime(), Poco::Path(name, Poco::Path::PATH_UNIX));
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
  throw dksPackageError("Cannot save '" + path + "': " + why);
}

std::string tooLarge(const dksPackageReadLimits& limits) {
  return " holds more than " + std::to_string(limits.maxPartBytes) +
         " bytes, the most a package holds in one part.";
}

// What a reader with the default limits would refuse, found before anything
// is written: sizes and manifest texts.
void refuseWhatWouldNotOpen(const std::string& path, const std::string& manifestText,
                            const std::vector<dksStoredPart>& parts) {
  // Default limits on purpose of the check: the result must open for a reader that was given no
  // others.
  const dksPackageReadLimits limits;
  const std::string fault = dk_detail::findManifestFault(manifestText, limits);
  if (!fault.empty()) refuse(path, fault + ".");
  if (manifestText.size() > limits.maxPartBytes) refuse(path, "the manifest" + tooLarge(limits));
  std::uint64_t total = 0;
  for (const dksStoredPart& part : parts) {
    if (part.content.size() > limits.maxPartBytes)
      refuse(path, "part '" + part.partName + "'" + tooLarge(limits));
    total += part.content.size();
  }
  if (total > limits.maxTotalBytes)
    refuse(path, "its parts hold more than " + std::to_string(limits.maxTotalBytes) +
                     " bytes, the most a package holds in all.");
}

// What a reader with the default limits would refuse once the parts are
// compressed: entries that inflate past the ratio.
void refuseWhatWouldNotOpen(const std::string& path, const Poco::Zip::ZipArchive& archive) {
  const dksPackageReadLimits limits;
  for (auto it = archive.fileInfoBegin(); it != archive.fileInfoEnd(); ++it) {
    const Poco::Zip::ZipFileInfo& entry = it->second;
    // The same test that EntryInflater applies while it reads, here on the sizes the finished
    // archive records.
    if (!dk_detail::inflatesPastRatio(entry.getUncompressedSize(), entry.getCompressedSize(),
                                      limits))
      continue;
    // Entry names lack the leading slash of part names, so the message puts it back: entry
    // 'dravnik/extra.json' is reported as part '/dravnik/extra.json'.
    const std::string& name = entry.getFileName();
    refuse(path,
           (name == dksPackageReader::kManifestEntry ? "the manifest" : "part '/" + name + "'") +
               " inflates to more than " + std::to_string(limits.maxRatio) +
               " times its stored size, the most a package may.");
  }
}

Poco::Zip::ZipArchive writeZip(const std::string& path, dk_detail::FileReplacement& file,
                               const std::string& manifestText,
                               const std::vector<dksStoredPart>& parts) {
  try {
    // The second argument tells Poco that the output can seek, so it goes back to complete the
    // local headers. The stream of FileReplacement has to support seeking for this.
    Poco::Zip::Compress zip(file.stream(), true);
    addEntry(zip, dksPackageReader::kManifestEntry, manifestText);
    // Drops the leading slash, which writePart insists on: part '/dravnik/extra.json' becomes
    // entry 'dravnik/extra.json'.
    for (const dksStoredPart& part : parts) addEntry(zip, part.partName.substr(1), part.content);
    Poco::Zip::ZipArchive archive = zip.close();
    // Throws FileReplacementError, which the handler below does not catch; commit turns it into
    // dksPackageError.
    file.throwIfWriteFailed();
    return archive;
  } catch (const Poco::Exception& e) {
    // A failed write shows as Poco's I/O error; the system's reason says more.
    file.throwIfWriteFailed();
    refuse(path, e.displayText());
  }
}

}  // namespace

// The source may be null and is not owned. It must live until the last keepPart or
// keepUntouchedParts; commit no longer needs it, because kept parts are copied.
dksPackageWriter::dksPackageWriter(std::string path, const dksPackageReader* source,
                                   DravnikVersion target)
    : path_(std::move(path)), source_(source), target_(target) {}

// Holds one part per name. A replacement takes the place of the old part, so the manifest order is
// that of first insertion.
void dksPackageWriter::put(dksStoredPart part) {
  for (dksStoredPart& existing : parts_) {
    if (existing.partName == part.partName) {
      existing = std::move(part);
      return;
    }
  }
  parts_.push_back(std::move(part));
}

void dksPackageWriter::writePart(const dksPartDefinition& definition, std::string content) {
  const std::string& name = definition.getPartName();
  // A part named as the manifest would collide with the manifest's own entry in the archive. The
  // check comes first, so a refused name changes nothing.
  if (name.size() < 2 || name[0] != '/' || name.substr(1) == dksPackageReader::kManifestEntry)
    throw std::invalid_argument("'" + name + "' cannot name a part.");
  dksStoredPart part = describe(definition);
  part.content = std::move(content);
  touched_.insert(name);
  put(std::move(part));
}

// Copies the stored content and description, replacing anything written earlier under that name.
// When it returns false, parts_ is unchanged and an earlier writePart still counts.
bool dksPackageWriter::keepPart(const dksPartDefinition& definition) {
  touched_.insert(definition.getPartName());
  if (source_ == nullptr) return false;
  const dksStoredPart* old = source_->findPart(definition.getPartName());
  if (old == nullptr) return false;
  put(*old);
  return true;
}

// The name stays in touched_, or keepUntouchedParts would bring the part back from the source.
// Children are not removed here; commit refuses those that still lack their parent.
void dksPackageWriter::dropPart(const dksPartDefinition& definition) {
  touched_.insert(definition.getPartName());
  std::erase_if(parts_,
                [&](const dksStoredPart& p) { return p.partName == definition.getPartName(); });
}

void dksPackageWriter::keepUntouchedParts() {
  if (source_ == nullptr) return;
  std::set<std::string> carried;
  for (const std::string& name : source_->getPartNames()) {
    if (touched_.count(name) != 0 || findPart(name) != nullptr) continue;
    put(*source_->findPart(name));
    carried.insert(name);
  }
  // Removing a part can orphan its own children, so this repeats until a pass removes nothing.
  // With '/a' dropped, '/b' under '/a' and '/c' under '/b', the first pass removes '/b', the
  // second '/c', and the third ends the loop. Only carried parts go; a written or kept part
  // without its parent is left for commit to refuse.
  for (bool removed = true; removed;) {
    std::set<std::string> orphans;
    for (const dksStoredPart& p : parts_)
      if (carried.count(p.partName) != 0 && !p.parentName.empty() &&
          findPart(p.parentName) == nullptr)
        orphans.insert(p.partName);
    removed = std::erase_if(parts_, [&](const dksStoredPart& p) {
                return orphans.count(p.partName) != 0;
              }) != 0;
  }
}

bool dksPackageWriter::hasPart(const dksPartDefinition& definition) const {
  return findPart(definition.getPartName()) != nullptr;
}

// The pointer holds only until parts_ next changes.
const dksStoredPart* dksPackageWriter::findPart(const std::string& partName) const {
  for (const dksStoredPart& part : parts_)
    if (part.partName == partName) return &part;
  return nullptr;
}

void dksPackageWriter::commit() {
  bool hasRoot = false;
  Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
  for (const dksStoredPart& part : parts_) {
    if (part.parentName.empty())
      hasRoot = true;
    else if (findPart(part.parentName) == nullptr)
      refuse(path_, "part '" + part.partName + "' lacks its parent '" + part.parentName + "'.");
    Poco::JSON::Object::Ptr entry = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
    entry->set("name", part.partName);
    entry->set("contentType", part.contentType);
    entry->set("relationshipType", part.relationshipType);
    entry->set("parent", part.parentName);
    list->add(entry);
  }
  // Also refuses a writer that was given no parts at all.
  if (!hasRoot) refuse(path_, "the package has no root part.");
  Poco::JSON::Object manifest(Poco::JSON_PRESERVE_KEY_ORDER);
  manifest.set("release", target_.getRelease());
  manifest.set("parts", list);
  std::ostringstream manifestText;
  manifest.stringify(manifestText, 2);
  // Runs before the temporary file exists, so a refusal here leaves the disk alone.
  refuseWhatWouldNotOpen(path_, manifestText.str(), parts_);

  // Errors name the package: the temporary file is not one the user knows of.
  try {
    dk_detail::FileReplacement file(path_);
    // Compressed sizes are known only once the archive is written, so this check sits between
    // writing and file.commit(). If it throws, the destructor of `file` removes the temporary file
    // and the old package stays.
    refuseWhatWouldNotOpen(path_, writeZip(path_, file, manifestText.str(), parts_));
    file.commit();
  } catch (const dk_detail::FileReplacementError& e) {
    throw dksPackageError(e.what());
  }
}
