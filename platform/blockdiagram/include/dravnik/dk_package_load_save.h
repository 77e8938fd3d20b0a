#pragma once

#include <memory>
#include <string>

#include "dravnik/dk_package_reader.h"
#include "dravnik/dk_package_save_options.h"

class DKRootBD;

// Load and save state of one diagram: the package being read while the part
// handlers load, the save options while they save, and the package the
// diagram was last loaded from or saved to, whose parts a save can keep.
class dkBlockDiagramLoadSave {
 public:
  // The package being read; null outside a load.
  dksPackageReader* getPackageReader() const { return reading_; }
  // The options of the save in progress; null outside a save.
  const dkSaveOptions* getSaveOptions() const { return saving_; }
  // The package last loaded from or saved to; null for a diagram never stored.
  const dksPackageReader* getStoredPackage() const { return stored_.get(); }

  // The text of the block-diagram part: the diagram's description as it was
  // loaded. The stand-in keeps the description rather than writing the
  // diagram out, so edits made in code after loading are not stored.
  const std::string& getBlockDiagramDescription() const { return description_; }
  void setBlockDiagramDescription(std::string description) {
    description_ = std::move(description);
  }

  // For the tool's package reader and writer (dk_package_model_io.h).
  void beginLoad(dksPackageReader* reader) { reading_ = reader; }
  void endLoad() { reading_ = nullptr; }
  void beginSave(const dkSaveOptions* options) { saving_ = options; }
  void endSave() { saving_ = nullptr; }
  void setStoredPackage(std::shared_ptr<const dksPackageReader> package) {
    stored_ = std::move(package);
  }

 private:
  dksPackageReader* reading_ = nullptr;
  const dkSaveOptions* saving_ = nullptr;
  std::shared_ptr<const dksPackageReader> stored_;
  std::string description_;
};
