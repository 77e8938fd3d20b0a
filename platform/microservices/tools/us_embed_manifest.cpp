// us_embed_manifest <library> <symbolic_name> <manifest.json>
// Appends to <library> a zip archive holding <symbolic_name>/manifest.json
// (deflated) and the folder entry <symbolic_name>/, replacing an archive
// appended before. Offsets inside the archive count from its first byte. The
// library is replaced as a whole, so that a failure leaves it as it was.
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "file_replacement.h"

namespace {

// Builds the value from four bytes, least significant first. The unsigned char step stops bytes of
// 0x80 and above from sign-extending over the higher bits. The index at + 3 must lie inside data.
std::uint32_t readLe32(const std::string& data, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i]));
  };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// Where an archive appended earlier begins, or the file size when none is.
std::size_t appendedArchiveStart(const std::string& data) {
  if (data.size() < 22) return data.size();
  // A zip end record takes 22 bytes plus a comment of at most 0xFFFF, so no valid record can begin
  // before this index.
  const std::size_t lowest = data.size() > 22 + 0xFFFF ? data.size() - 22 - 0xFFFF : 0;
  // Scans backwards from the last place where a bare record fits: 122 bytes of data give i from
  // 100 down to 0.
  for (std::size_t i = data.size() - 22 + 1; i-- > lowest;) {
    if (data.compare(i, 4, "PK\x05\x06") != 0) continue;
    const std::uint64_t size = readLe32(data, i + 12);
    const std::uint64_t offset = readLe32(data, i + 16);
    // The sum is 64-bit, so it cannot wrap, and this test keeps the subtraction below from going
    // under zero.
    if (size + offset > i) return data.size();
    // The directory ends where the end record begins, so a record at 1300 with size 100 and offset
    // 200 puts the archive's start at 1000.
    const std::size_t start = i - size - offset;
    return start > 0 && data.compare(start, 4, "PK\x03\x04") == 0 ? start : data.size();
  }
  return data.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: us_embed_manifest <library> <symbolic_name> <manifest.json>\n";
    return 2;
  }
  const std::string library = argv[1];
  const std::string name = argv[2];
  const std::string manifestPath = argv[3];
  try {
    std::string data;
    {
      std::ifstream in(library, std::ios::binary);
      if (!in) throw std::runtime_error("cannot read " + library);
      data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ifstream manifest(manifestPath, std::ios::binary);
    if (!manifest) throw std::runtime_error("cannot read " + manifestPath);
    std::ostringstream zip(std::ios::binary);
    {
      Poco::Zip::Compress compress(zip, true);
      compress.addFile(manifest, Poco::DateTime(),
                       Poco::Path(name + "/manifest.json", Poco::Path::PATH_UNIX),
                       Poco::Zip::ZipCommon::CM_DEFLATE);
      compress.addDirectory(Poco::Path(name + "/", Poco::Path::PATH_UNIX), Poco::DateTime());
      compress.close();
    }
    data.resize(appendedArchiveStart(data));
    data += zip.str();
    dk_detail::FileReplacement out(library);
    out.stream().write(data.data(), static_cast<std::streamsize>(data.size()));
    out.commit();
  } catch (const Poco::Exception& e) {
    std::cerr << "us_embed_manifest: " << e.displayText() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "us_embed_manifest: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
