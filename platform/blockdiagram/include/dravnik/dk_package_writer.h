#pragma once

#include <set>
#include <string>
#include <vector>

#include "dravnik/dk_package_reader.h"

// Collects the parts of a model package and writes the package file on
// `commit`. A part may be written anew, kept unchanged from the package the
// diagram was loaded from, or dropped (left out). Nothing reaches the file
// before `commit`, which replaces the file as a whole, so a failed save leaves
// the previous file as it was: a new file beside it is flushed and renamed
// over it, links to the package stay links, and its mode is kept.
class dksPackageWriter {
 public:
  // `source` is the package the diagram was loaded from (or null); its parts
  // are copied at `keepPart` time, so it need not outlive that call.
  dksPackageWriter(std::string path, const dksPackageReader* source, DravnikVersion target);

  const std::string& getPath() const { return path_; }
  DravnikVersion getTargetVersion() const { return target_; }

  // Replaces a part of the same name written or kept before.
  void writePart(const dksPartDefinition& definition, std::string content);
  // Copies the part from the source package; false (and nothing kept) when
  // there is no source or it lacks the part.
  bool keepPart(const dksPartDefinition& definition);
  // Leaves the part out; a part written or kept before is removed again.
  void dropPart(const dksPartDefinition& definition);
  // Copies, unchanged, every part of the source package that was neither
  // written, kept nor dropped: parts that no handler owns survive a save. A
  // copied part whose parent is no longer in the package is left out.
  void keepUntouchedParts();

  bool hasPart(const dksPartDefinition& definition) const;
  // Null when the part is not (or no longer) in the package being written.
  const dksStoredPart* findPart(const std::string& partName) const;

  // Writes the package. dksPackageError when a part's parent is not in the
  // package, when no part is the root, when a reader with the default
  // dksPackageReadLimits would refuse the package (nothing is saved that
  // cannot be opened again), or when the file cannot be written, the package
  // being read-only among the reasons.
  void commit();

 private:
  void put(dksStoredPart part);

  std::string path_;
  const dksPackageReader* source_;
  DravnikVersion target_;
  std::vector<dksStoredPart> parts_;
  // Names of the parts written, kept or dropped.
  std::set<std::string> touched_;
};
