// The manifest archive appended to liborbisanplug.so, read back byte for
// byte: the framework only parses it, so its exact form is checked here.

#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipCommon.h>
#include <Poco/Zip/ZipStream.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::uint32_t le(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(data.at(at + i));
  }
  return value;
}

// The archive at the end of the library: its end record gives the size and
// offset of the central directory, counted from the archive's first byte.
struct AppendedArchive {
  std::string bytes;
  std::size_t directoryOffset = 0;
};

AppendedArchive appendedArchive(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = data.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no archive at the end of " + path);
  const std::uint32_t directorySize = le(data, end + 12, 4);
  const std::uint32_t directoryOffset = le(data, end + 16, 4);
  const std::size_t start = end - directorySize - directoryOffset;
  return {data.substr(start), directoryOffset};
}

// Entry names in the order the entries are stored, which is the order of
// their local headers (the central directory may list them otherwise).
std::vector<std::string> entryNames(const AppendedArchive& archive) {
  std::map<std::uint32_t, std::string> byOffset;
  std::size_t at = archive.directoryOffset;
  while (archive.bytes.compare(at, 4, std::string("PK\x01\x02", 4)) == 0) {
    const std::uint32_t nameLength = le(archive.bytes, at + 28, 2);
    const std::uint32_t extraLength = le(archive.bytes, at + 30, 2);
    const std::uint32_t commentLength = le(archive.bytes, at + 32, 2);
    byOffset[le(archive.bytes, at + 42, 4)] = archive.bytes.substr(at + 46, nameLength);
    at += 46 + nameLength + extraLength + commentLength;
  }
  std::vector<std::string> names;
  for (const auto& [offset, name] : byOffset) names.push_back(name);
  return names;
}

TEST(BundleManifestTest, ArchiveHoldsTheManifestThenItsFolder) {
  const AppendedArchive archive = appendedArchive(ORBISANPLUG_LIBRARY);
  EXPECT_EQ(entryNames(archive), (std::vector<std::string>{
                                     "com_tarnwell_orbisanplug/manifest.json",
                                     "com_tarnwell_orbisanplug/",
                                 }));

  std::istringstream listing(archive.bytes);
  Poco::Zip::ZipArchive zip(listing);
  auto header = zip.findHeader("com_tarnwell_orbisanplug/manifest.json");
  ASSERT_NE(header, zip.headerEnd());
  EXPECT_EQ(header->second.getCompressionMethod(), Poco::Zip::ZipCommon::CM_DEFLATE);

  std::istringstream content(archive.bytes);
  Poco::Zip::ZipInputStream manifest(content, header->second);
  const std::string text((std::istreambuf_iterator<char>(manifest)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "{\r\n"
            "  \"bundle.name\"       : \"com_tarnwell_orbisanplug\",\r\n"
            "  \"bundle.vendor\"     : \"Tarnwell\",\r\n"
            "  \"zq.clientdir\"      : \"connector/pairing_key/activator\",\r\n"
            "  \"zq.installpath\"    : "
            "\"bin/win64/connector_plugins/connector/pairing_key/orbisanplug.dll\",\r\n"
            "  \"zq.component.name\" : \"connector/pairing_key\"\r\n"
            "}\r\n");
}

}  // namespace
