/*
 * Reads the manifest of a bundle library from a zip archive stored at the end of the library file.
 * readManifest has appendedArchive cut the archive out of the file, lets Poco unpack the manifest
 * entry, and turns its JSON into an AnyMap through toAny. The symbolic name comes from the entry's
 * directory in the archive, not from the JSON. Failures reported through fail become a
 * std::runtime_error that names the location.
 */
#include "manifest.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace us::detail {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr const char* kManifestFile = "manifest.json";

// Going through unsigned char keeps bytes of 0x80 and above from turning negative, and the cast on
// b[3] keeps its shift out of the int sign bit. Bytes 01 02 00 00 give 0x0201, which is 513.
std::uint32_t readLe32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

[[noreturn]] void fail(const std::string& location, const std::string& why) {
  throw std::runtime_error("Failed to install bundle at location " + location + ": " + why);
}

// The bytes of the zip archive at the end of the file, located by its end
// record; offsets inside it count from its own first byte.
std::string appendedArchive(const std::string& location) {
  std::ifstream file(location, std::ios::binary);
  if (!file) fail(location, "the file cannot be read");
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  if (size < static_cast<std::streamoff>(kEndRecordSize)) {
    fail(location, "no bundle manifest found (the file carries no archive)");
  }
  // An end record may be followed by a comment of up to 65535 bytes, so the last 65557 bytes
  // suffice for the search; a shorter file is read whole.
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::streamoff>(size, kEndRecordSize + kMaxCommentSize));
  std::string tail(tailSize, '\0');
  file.seekg(size - static_cast<std::streamoff>(tailSize));
  file.read(tail.data(), static_cast<std::streamsize>(tailSize));
  std::size_t at = std::string::npos;
  // Searches backwards from the last position where a whole record still fits, so the fields read
  // below stay inside the tail. A tail of 100 bytes is tried from 78 down to 0.
  for (std::size_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
    if (tail.compare(i, 4, "PK\x05\x06") == 0) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos)
    fail(location, "no bundle manifest found (the file carries no archive)");
  const std::uint64_t endRecord = static_cast<std::uint64_t>(size) - tailSize + at;
  const std::uint64_t directorySize = readLe32(tail.data() + at + 12);
  const std::uint64_t directoryOffset = readLe32(tail.data() + at + 16);
  // The sum is formed in 64 bits and cannot wrap; without this check the subtraction below could.
  if (directorySize + directoryOffset > endRecord)
    fail(location, "the appended archive is damaged");
  // The directory ends where the end record begins, and its stored offset counts from the
  // archive's start. With the end record at 978, a directory of 100 bytes and offset 300, the
  // archive starts at 578.
  const std::uint64_t start = endRecord - directorySize - directoryOffset;
  std::string archive(static_cast<std::size_t>(size - start), '\0');
  file.seekg(static_cast<std::streamoff>(start));
  file.read(archive.data(), static_cast<std::streamsize>(archive.size()));
  // A failed stream stays failed, so this also catches an earlier seek or read that went wrong.
  if (!file) fail(location, "the file cannot be read");
  return archive;
}

// Recurses through objects and arrays; a JSON null becomes an empty Any.
Any toAny(const Poco::Dynamic::Var& value) {
  if (value.isEmpty()) return {};
  if (value.type() == typeid(Poco::JSON::Object::Ptr)) {
    AnyMap map;
    auto object = value.extract<Poco::JSON::Object::Ptr>();
    for (const auto& [key, element] : *object) map[key] = toAny(element);
    return map;
  }
  if (value.type() == typeid(Poco::JSON::Array::Ptr)) {
    std::vector<Any> list;
    auto array = value.extract<Poco::JSON::Array::Ptr>();
    for (const auto& element : *array) list.push_back(toAny(element));
    return list;
  }
  if (value.isBoolean()) return value.convert<bool>();
  if (value.isInteger()) {
    const auto v = value.convert<Poco::Int64>();
    // The stored type depends on the value: 2147483647 is kept as int, 2147483648 as long long.
    if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
    return static_cast<long long>(v);
  }
  if (value.isNumeric()) return value.convert<double>();
  return value.convert<std::string>();
}

bool isIdentifier(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

Manifest readManifest(const std::string& location) {
  std::istringstream in(appendedArchive(location), std::ios::binary);
  Manifest manifest;
  std::string content;
  try {
    Poco::Zip::ZipArchive archive(in);
    // Compares everything after the first slash, so "a/manifest.json" matches while
    // "manifest.json" and "a/b/manifest.json" do not.
    auto found = std::find_if(archive.headerBegin(), archive.headerEnd(), [](const auto& entry) {
      const std::string& name = entry.first;
      const auto slash = name.find('/');
      return slash != std::string::npos &&
             name.compare(slash + 1, std::string::npos, kManifestFile) == 0;
    });
    if (found == archive.headerEnd()) {
      fail(location, "no bundle manifest found (the archive holds no <name>/manifest.json)");
    }
    manifest.symbolicName = found->first.substr(0, found->first.find('/'));
    // Reading the directory may leave end-of-file or failure flags on the stream, which would
    // block reading the entry.
    in.clear();
    Poco::Zip::ZipInputStream entry(in, found->second);
    content.assign(std::istreambuf_iterator<char>(entry), std::istreambuf_iterator<char>());
  } catch (const Poco::Exception& e) {
    fail(location, "the appended archive cannot be read: " + e.displayText());
  }
  if (!isIdentifier(manifest.symbolicName)) {
    fail(location, "the symbolic name \"" + manifest.symbolicName +
                       "\" is not made of letters, digits and underscores");
  }
  try {
    Poco::JSON::Parser parser;
    Poco::Dynamic::Var root = parser.parse(content);
    // Needed before the any_cast below: an array at the root would come out of toAny as a vector,
    // not an AnyMap.
    if (root.type() != typeid(Poco::JSON::Object::Ptr))
      fail(location, "the manifest is not a JSON object");
    manifest.headers = any_cast<AnyMap>(toAny(root));
  } catch (const Poco::Exception& e) {
    fail(location, "the manifest is not valid JSON: " + e.displayText());
  }
  return manifest;
}

}  // namespace us::detail
