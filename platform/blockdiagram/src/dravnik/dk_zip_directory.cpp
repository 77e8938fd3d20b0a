/*
 * Checks the whole directory of a zip archive up front, then inflates single entries on demand
 * under size and ratio limits. The constructor finds the end record at the tail of the file, walks
 * the central directory and fills entries_, which does not change afterwards. A caller gets an
 * entry from find and hands it to read, which locates the stored bytes through the local header
 * and passes them to EntryInflater. The stream is not kept, so read must be given the same archive
 * the constructor saw.
 */
#include "dk_zip_directory.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "../kf/utf8.h"
#include "dk_package_limits.h"

namespace dk_detail {
namespace {

// Signatures as u32 reads them, low byte first: 0x06054b50 stands in the file as the bytes 50 4b
// 05 06.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed part of each record; names, extra fields and comments follow it.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The comment length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557 bytes
// before the end of the file.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kEncryptedFlags = 0x0001 | 0x0040;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::size_t kPiece = 64 * 1024;

[[noreturn]] void fail(const std::string& why) { throw dksPackageError(why); }

// Puts the bytes together one by one, so neither alignment nor the byte order of the machine
// matters: 50 4b gives 0x4b50.
std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(u16(p)) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}

void readAt(std::istream& in, std::uint64_t offset, void* into, std::size_t n) {
  // A read that hit the end of the file leaves the stream failed, and seekg would then fail as
  // well.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in.read(static_cast<char*>(into), static_cast<std::streamsize>(n))) {
    fail("truncated zip archive");
  }
}

// Only a whole path component ".." counts: "a/../b" is refused, "a..b" is not. An empty name is
// refused too.
bool leavesArchive(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos || (name.size() > 1 && name[1] == ':')) {
    return true;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

void checkEntry(const ZipDirectory::Entry& e, std::uint16_t flags) {
  // Comes first because the later messages quote the name; this one leaves it out.
  if (!kf::zero::detail::isValidUtf8(e.name)) fail("zip entry name that is not UTF-8");
  if (leavesArchive(e.name)) fail("zip entry name '" + e.name + "' leaves the package");
  if (flags & kEncryptedFlags) fail("zip entry '" + e.name + "' is encrypted");
  if (e.method != kStored && e.method != kDeflated) {
    fail("zip entry '" + e.name + "' uses the unsupported compression method " +
         std::to_string(e.method));
  }
  // All ones in a 32-bit field is zip's mark that the real value stands in a zip64 extra field.
  if (e.storedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.headerOffset == 0xFFFFFFFF) {
    fail("zip entry '" + e.name + "' needs zip64, which packages do not use");
  }
}

// Inflates or copies the stored bytes piece by piece, refusing as soon as
// the output passes `limit` or the ratio.
class EntryInflater {
 public:
  EntryInflater(const ZipDirectory::Entry& e, std::uint64_t limit,
                const dksPackageReadLimits& limits)
      : e_(e), limit_(limit), limits_(limits) {
    // Negative window bits select raw deflate data, which is what zip stores, without a zlib
    // header.
    if (e.method == kDeflated && inflateInit2(&z_, -MAX_WBITS) != Z_OK) {
      throw std::bad_alloc();
    }
    open_ = e.method == kDeflated;
    // One buffer of the size the entry declares (bounded by `limit`), so that
    // growing it never holds the content twice.
    content_.reserve(static_cast<std::size_t>(limit));
  }
  ~EntryInflater() {
    if (open_) inflateEnd(&z_);
  }
  // A copy would share the inflate state in z_, and both destructors would release it.
  EntryInflater(const EntryInflater&) = delete;
  EntryInflater& operator=(const EntryInflater&) = delete;

  // Pieces must come in file order, with `last` set on the final one.
  void feed(const unsigned char* data, std::size_t n, bool last) {
    if (e_.method == kStored) {
      append(data, n);
      return;
    }
    z_.next_in = const_cast<unsigned char*>(data);
    z_.avail_in = static_cast<uInt>(n);
    std::array<unsigned char, kPiece> out;
    int status = Z_OK;
    // A full output buffer may mean that more is waiting, so the loop goes round again. If a piece
    // gave exactly 65536 bytes, the next round can make no progress and returns Z_BUF_ERROR, which
    // is therefore not taken as damage.
    do {
      z_.next_out = out.data();
      z_.avail_out = static_cast<uInt>(out.size());
      status = inflate(&z_, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) damaged();
      append(out.data(), out.size() - z_.avail_out);
    } while (z_.avail_out == 0 && status != Z_STREAM_END);
    if (status == Z_STREAM_END) ended_ = true;
    if (last && !ended_) damaged();
  }

  // Moves the content out, so it can be called only once.
  std::string finish() {
    if (content_.size() != e_.size || crc32(0, reinterpret_cast<const Bytef*>(content_.data()),
                                            static_cast<uInt>(content_.size())) != e_.crc) {
      damaged();
    }
    return std::move(content_);
  }

 private:
  // Checks before it appends, so content_ never passes the limit. The ratio sets the output so far
  // against the whole stored size, not just the bytes fed so far.
  void append(const unsigned char* data, std::size_t n) {
    const std::uint64_t total = content_.size() + n;
    if (total > limit_) {
      fail("zip entry '" + e_.name + "' inflates to more than " + std::to_string(limit_) +
           " bytes");
    }
    if (inflatesPastRatio(total, e_.storedSize, limits_)) {
      fail("zip entry '" + e_.name + "' inflates to more than " + std::to_string(limits_.maxRatio) +
           " times its stored size");
    }
    content_.append(reinterpret_cast<const char*>(data), n);
  }

  [[noreturn]] void damaged() { fail("zip entry '" + e_.name + "' is damaged"); }

  // References, not copies: the entry and the limits must outlive the inflater.
  const ZipDirectory::Entry& e_;
  const std::uint64_t limit_;
  const dksPackageReadLimits& limits_;
  // Zeroed because inflateInit2 reads the allocator fields; null there selects zlib's own.
  z_stream z_{};
  bool open_ = false;
  bool ended_ = false;
  std::string content_;
};

}  // namespace

ZipDirectory::ZipDirectory(std::istream& in, std::uint64_t fileSize) : fileSize_(fileSize) {
  if (fileSize < kEndSize) fail("no zip archive");
  const std::size_t tail =
      static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment));
  std::vector<unsigned char> end(tail);
  readAt(in, fileSize - tail, end.data(), tail);
  // The search runs backwards from the last place where a record fits. For a file of 100 bytes
  // `at` starts at 79 and the first position tried is 78 = 100 - 22.
  std::size_t at = tail - kEndSize + 1;
  do {
    --at;
  } while (at > 0 && u32(&end[at]) != kEndSignature);
  if (u32(&end[at]) != kEndSignature) fail("no zip archive");
  const unsigned char* eocd = &end[at];
  const std::uint64_t eocdOffset = fileSize - tail + at;
  // The zip64 locator is 20 bytes long and stands directly before the end record.
  if (eocdOffset >= 20) {
    unsigned char locator[4];
    readAt(in, eocdOffset - 20, locator, 4);
    if (u32(locator) == kZip64LocatorSignature) fail("zip64 archive, which packages do not use");
  }
  if (u16(eocd + 4) != 0 || u16(eocd + 6) != 0 || u16(eocd + 8) != u16(eocd + 10)) {
    fail("zip archive spread over several disks");
  }
  const std::uint16_t count = u16(eocd + 10);
  const std::uint32_t cdSize = u32(eocd + 12);
  const std::uint32_t cdOffset = u32(eocd + 16);
  if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
    fail("zip64 archive, which packages do not use");
  }
  // Added in 64 bits so that the sum cannot wrap. It also bounds the buffer below by the size of
  // the file.
  if (std::uint64_t{cdOffset} + cdSize > eocdOffset) fail("damaged zip directory");
  std::vector<unsigned char> cd(cdSize);
  if (cdSize > 0) readAt(in, cdOffset, cd.data(), cdSize);
  std::size_t p = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (p + kCentralSize > cd.size() || u32(&cd[p]) != kCentralSignature) {
      fail("damaged zip directory");
    }
    const unsigned char* h = &cd[p];
    const std::size_t nameLength = u16(h + 28);
    const std::size_t variable = nameLength + u16(h + 30) + u16(h + 32);
    if (p + kCentralSize + variable > cd.size()) fail("damaged zip directory");
    Entry e;
    e.name.assign(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
    e.method = u16(h + 10);
    e.crc = u32(h + 16);
    e.storedSize = u32(h + 20);
    e.size = u32(h + 24);
    e.headerOffset = u32(h + 42);
    checkEntry(e, u16(h + 8));
    // The name and extra field of the local header are not known yet; read checks again with their
    // lengths.
    if (e.headerOffset + kLocalSize + e.storedSize > cdOffset) {
      fail("zip entry '" + e.name + "' lies outside the archive");
    }
    // Copied first, since `e` is moved into the map and the message still needs the name.
    const std::string name = e.name;
    if (!entries_.emplace(name, std::move(e)).second) {
      fail("zip entry '" + name + "' appears twice");
    }
    p += kCentralSize + variable;
  }
}

// The pointer stays valid as long as this directory does.
const ZipDirectory::Entry* ZipDirectory::find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::string ZipDirectory::read(std::istream& in, const Entry& e, std::uint64_t limit,
                               const dksPackageReadLimits& limits) const {
  if (e.size > limit) {
    fail("zip entry '" + e.name + "' inflates to more than " + std::to_string(limit) + " bytes");
  }
  unsigned char local[kLocalSize];
  readAt(in, e.headerOffset, local, kLocalSize);
  if (u32(local) != kLocalSignature || u16(local + 6) & kEncryptedFlags ||
      u16(local + 8) != e.method) {
    fail("zip entry '" + e.name + "' does not match its directory record");
  }
  // Uses the lengths from the local header, because its extra field may differ from the one in the
  // central directory.
  std::uint64_t dataAt = e.headerOffset + kLocalSize + u16(local + 26) + u16(local + 28);
  if (dataAt + e.storedSize > fileSize_) fail("truncated zip archive");
  // Never more than the entry says it holds: a lying size is found at once.
  EntryInflater inflater(e, std::min(limit, e.size), limits);
  std::vector<unsigned char> piece(kPiece);
  std::uint64_t left = e.storedSize;
  // Runs at least once, so an entry without stored bytes still gets a feed with `last` set. An
  // entry of 150000 stored bytes is fed as 65536, 65536 and 18928.
  do {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
    if (n > 0) readAt(in, dataAt, piece.data(), n);
    dataAt += n;
    left -= n;
    inflater.feed(piece.data(), n, left == 0);
  } while (left > 0);
  return inflater.finish();
}

}  // namespace dk_detail
