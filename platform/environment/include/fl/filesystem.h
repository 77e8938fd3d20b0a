#pragma once

#include <string>

// Paths of the environment's installation, as the libraries ask for them.
namespace fl::filesystem {

// The installation folder of the environment; empty when the process was not
// started from an installation.
std::wstring get_install_path();

namespace detail {

// The path in this platform's form: every '\\' becomes '/'.
std::wstring make_native_form(const std::wstring& path);

// The folder with the piece appended after the platform's separator. Nothing
// is checked: an empty folder gives "/" followed by the piece.
std::wstring concatenate_pathname(const std::wstring& folder, const std::wstring& piece);

}  // namespace detail

// Switch of the stand-in, so that a test or the environment program can name
// the installation folder. Until it is called, the folder is the value of the
// environment variable OSTREL_INSTALL_PATH (empty when unset).
namespace stand_in {
void setInstallPath(std::wstring path);
}  // namespace stand_in

}  // namespace fl::filesystem
