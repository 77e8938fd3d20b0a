#include "fl/filesystem.h"

#include <gtest/gtest.h>

namespace {

using fl::filesystem::get_install_path;
using fl::filesystem::detail::concatenate_pathname;
using fl::filesystem::detail::make_native_form;

TEST(FilesystemTest, NativeFormAndJoiningFollowThisPlatform) {
  EXPECT_EQ(make_native_form(L"C:\\ostrel\\R1"), L"C:/ostrel/R1");
  EXPECT_EQ(concatenate_pathname(L"/opt/ostrel", L"ui"), L"/opt/ostrel/ui");
  // The join checks nothing: an empty folder lands at the filesystem root,
  // which is why callers must refuse to build on an empty installation path.
  EXPECT_EQ(concatenate_pathname(L"", L"ui"), L"/ui");
}

TEST(FilesystemTest, InstallPathIsWhatTheSwitchSays) {
  fl::filesystem::stand_in::setInstallPath(L"/opt/ostrel");
  EXPECT_EQ(get_install_path(), L"/opt/ostrel");
  fl::filesystem::stand_in::setInstallPath(L"");
  EXPECT_EQ(get_install_path(), L"");
}

}  // namespace
