#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>

#include "dravnik/dk_package_reader.h"

namespace dk_detail {

// The central directory of a zip archive, checked entry by entry before any
// content is read. Refused with dksPackageError: no or a damaged directory,
// zip64, multi-disk archives, encrypted entries, compression other than
// stored or deflate, names that are not UTF-8 or that step out of the
// archive (absolute, a drive, "..", a backslash), and names that occur twice.
class ZipDirectory {
 public:
  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t storedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t headerOffset = 0;
  };

  ZipDirectory(std::istream& in, std::uint64_t fileSize);

  // Null when the archive has no entry of that name.
  const Entry* find(const std::string& name) const;

  // The entry's content, inflated piece by piece so that no more than
  // `limit` bytes are ever held; dksPackageError when it would inflate
  // beyond `limit`, beyond the ratio of `limits`, or is damaged.
  std::string read(std::istream& in, const Entry& entry, std::uint64_t limit,
                   const dksPackageReadLimits& limits) const;

 private:
  std::uint64_t fileSize_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace dk_detail
