#pragma once

#include <memory>
#include <string>

#include "dravnik/dk_package_save_options.h"

class DKRootBD;

// The tool's package reader and writer: a diagram stored as a model-package
// file, its block-diagram part holding the diagram's description and the
// registered part handlers (DKXPartHandlerRegistry) adding their parts.
namespace dkModelPackage {

// Writes the block-diagram part and lets every handler write, keep or drop
// its part, then replaces the file. On success the diagram part is clean and
// the written package becomes the diagram's stored package. Failures of a
// handler or of the writer pass through and leave the file untouched.
void saveBlockDiagram(DKRootBD* diagram, const std::string& path,
                      const dkSaveOptions& options = dkSaveOptions());

// Makes the diagram from the package's block-diagram part (as
// loadDiagramFromJson does) and lets every handler load its part.
std::unique_ptr<DKRootBD> loadBlockDiagram(const std::string& path);

// Lets every handler load its part of the package into an existing diagram,
// which becomes the diagram's stored package; for diagrams built in code.
void loadPackageParts(DKRootBD* diagram, const std::string& path);

}  // namespace dkModelPackage
