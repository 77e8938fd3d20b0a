/*
 * Passes whole package parts as strings between a caller and the package reader or writer it
 * supplies, throwing std::invalid_argument for a null one before any part is read or written.
 */
#include "dravnik/dk_package_helper.h"

#include <stdexcept>

#include "dravnik/dk_package_reader.h"
#include "dravnik/dk_package_writer.h"

namespace dksPackageHelper {

std::string reader::partToString(const dksPackageReader* reader,
                                 const dksPartDefinition& definition) {
  if (reader == nullptr) throw std::invalid_argument("No package is being read.");
  return reader->readPart(definition);
}

void writer::partFromString(dksPackageWriter* writer, const dksPartDefinition& definition,
                            const std::string& text) {
  if (writer == nullptr) throw std::invalid_argument("No package is being written.");
  writer->writePart(definition, text);
}

}  // namespace dksPackageHelper
