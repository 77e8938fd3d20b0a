#pragma once

#include <cstdint>
#include <string>

#include "dravnik/dk_package_reader.h"

// The rules of dksPackageReadLimits that the reader applies and the writer
// keeps to, so that what is saved can be opened again.
namespace dk_detail {

// Whether an entry inflated to `size` bytes from `storedSize` has passed the
// ratio that `limits` allow.
inline bool inflatesPastRatio(std::uint64_t size, std::uint64_t storedSize,
                              const dksPackageReadLimits& limits) {
  return size > limits.ratioFreeBytes && size > limits.maxRatio * storedSize;
}

// Why a reader with `limits` refuses the manifest text before it parses it
// ("manifest is not valid UTF-8", "manifest: <fault>"); empty when it does not.
std::string findManifestFault(const std::string& manifest, const dksPackageReadLimits& limits);

}  // namespace dk_detail
