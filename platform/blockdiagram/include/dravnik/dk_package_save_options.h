#pragma once

#include "dravnik/dk_package_version.h"

class dksPackageWriter;

// How one save runs: the release it saves for and the writer of the package
// being written (set by the tool for the duration of the save).
class dkSaveOptions {
 public:
  dkSaveOptions() : target_(DravnikVersion::getCurrent()) {}
  explicit dkSaveOptions(DravnikVersion target) : target_(target) {}

  DravnikVersion getTargetVersion() const { return target_; }
  void setTargetVersion(DravnikVersion target) { target_ = target; }

  dksPackageWriter* getPackageWriter() const { return writer_; }
  void setPackageWriter(dksPackageWriter* writer) { writer_ = writer; }

 private:
  DravnikVersion target_;
  dksPackageWriter* writer_ = nullptr;
};
