/*
 * Supplies the installation path, read from the environment on first use and then kept, and joins
 * and normalises path strings.
 */
#include "fl/filesystem.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace fl::filesystem {
namespace {

std::mutex installMutex;
// Empty means not determined yet; an unset variable is stored as an empty path and not read again.
std::optional<std::wstring> installPath;

std::wstring fromEnvironment() {
  const char* value = std::getenv("OSTREL_INSTALL_PATH");
  // Installation paths of the stand-in are plain ASCII; widen byte by byte.
  return value ? std::wstring(value, value + std::char_traits<char>::length(value))
               : std::wstring();
}

}  // namespace

std::wstring get_install_path() {
  std::lock_guard<std::mutex> lock(installMutex);
  if (!installPath) installPath = fromEnvironment();
  return *installPath;
}

namespace detail {

// Turns a\b into a/b.
std::wstring make_native_form(const std::wstring& path) {
  std::wstring native = path;
  std::replace(native.begin(), native.end(), L'\\', L'/');
  return native;
}

// Adds the slash unconditionally: "a/" and "b" give "a//b".
std::wstring concatenate_pathname(const std::wstring& folder, const std::wstring& piece) {
  return folder + L'/' + piece;
}

}  // namespace detail

namespace stand_in {

void setInstallPath(std::wstring path) {
  // Replaces a path already read, or prevents the environment from being read at all.
  std::lock_guard<std::mutex> lock(installMutex);
  installPath = std::move(path);
}

}  // namespace stand_in
}  // namespace fl::filesystem
