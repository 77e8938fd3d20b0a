/*
 * Builds a zip archive in memory from a list of entries and returns it as a string. For each entry
 * a local header and its data go to the output while a matching record gathers in a separate
 * directory string, which is appended at the end and followed by the closing record. Names, flags,
 * methods and declared sizes are written as given, without checks.
 */
#pragma once

// Writes zip archives byte by byte, so that tests can make the archives no
// zip library would write: duplicate names, unknown methods, lying sizes.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zip_fixture {

struct Entry {
  std::string name;
  std::string content;
  std::uint16_t method = 8;  // 0 stored, 8 deflated, anything else as given
  std::uint16_t flags = 0;
  bool zip64 = false;           // sizes moved to a zip64 extra field
  // Has no effect together with zip64, where the true size goes to the extra field.
  long long declaredSize = -1;  // the inflated size written, when not -1
};

inline std::string deflateRaw(const std::string& in) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without the zlib header and trailer, as zip
  // entries need.
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // deflateBound covers the worst case, so a single call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Low byte first, as zip requires. Higher bits are dropped: 0x12345 is written as 45 23.
inline void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline std::string build(const std::vector<Entry>& entries) {
  std::string out;
  std::string directory;
  for (const Entry& e : entries) {
    const std::string stored = e.method == 8 ? deflateRaw(e.content) : e.content;
    // Taken over the content before compression, as the format demands, so it stays right even
    // when the declared size is not.
    const auto crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(e.content.data()), static_cast<uInt>(e.content.size())));
    const std::uint32_t storedSize =
        e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stored.size());
    const std::uint32_t size =
        e.zip64
            ? 0xFFFFFFFF
            : static_cast<std::uint32_t>(e.declaredSize >= 0 ? e.declaredSize : e.content.size());
    std::string extra;
    if (e.zip64) {
      // Extra field 1 with 16 bytes of data: the inflated size, then the stored size, each as 64
      // bits with the low half first and a zero high half.
      put16(extra, 1);
      put16(extra, 16);
      put32(extra, static_cast<std::uint32_t>(e.content.size()));
      put32(extra, 0);
      put32(extra, static_cast<std::uint32_t>(stored.size()));
      put32(extra, 0);
    }
    // Has to be read before the local header is appended, since the directory record points to
    // that header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The run of fields that the local header and the directory record share, in the same order,
    // so both tell the same sizes.
    const auto common = [&](std::string& s) {
      put16(s, 20);
      put16(s, e.flags);
      put16(s, e.method);
      put32(s, 0);  // time and date
      put32(s, crc);
      put32(s, storedSize);
      put32(s, size);
      put16(s, static_cast<std::uint32_t>(e.name.size()));
      put16(s, static_cast<std::uint32_t>(extra.size()));
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name + extra + stored;

    put32(directory, 0x02014b50);
    // The directory record has one version field more than the local header, ahead of the shared
    // fields.
    put16(directory, 20);
    common(directory);
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += e.name + extra;
  }
  // The directory starts where the entries end, so this is read before it is appended.
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count is written twice, for this disk and for the whole archive, and in 16 bits holds at
  // most 65535.
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

}  // namespace zip_fixture
