#pragma once

#include <string>

#include "dravnik/dk_package_part_definition.h"

class dksPackageReader;
class dksPackageWriter;

namespace dksPackageHelper {
namespace reader {
// The part's content as text; std::out_of_range when the package lacks it,
// std::invalid_argument for a null reader.
std::string partToString(const dksPackageReader* reader, const dksPartDefinition& definition);
}  // namespace reader
namespace writer {
// Writes the text as the part; std::invalid_argument for a null writer.
void partFromString(dksPackageWriter* writer, const dksPartDefinition& definition,
                    const std::string& text);
}  // namespace writer
}  // namespace dksPackageHelper
