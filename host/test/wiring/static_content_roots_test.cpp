#include "static_content_roots.h"

#include <gtest/gtest.h>

#include "fl/filesystem.h"

namespace quillmere {
namespace {

TEST(StaticContentRootsTest, FoldersLieBelowTheInstallationInDescendingKeyOrder) {
  fl::filesystem::stand_in::setInstallPath(L"C:\\ostrel\\R1");
  std::vector<std::string> refusals;
  StaticContentRoots roots = buildStaticContentRoots(refusals);
  using Entries = std::vector<std::pair<std::string, std::wstring>>;
  // The path set with backslashes is expected back with forward slashes. Two keys may share a
  // folder, as "/toolbox" and "/ostrel/toolbox" do. The empty key is a prefix of the others and
  // comes last in descending order.
  const Entries expected = {
      {"/ui", L"C:/ostrel/R1/ui"},
      {"/toolbox", L"C:/ostrel/R1/toolbox"},
      {"/test", L"C:/ostrel/R1/test"},
      {"/remote", L"C:/ostrel/R1/remote"},
      {"/ostrel/toolbox", L"C:/ostrel/R1/toolbox"},
      {"/derived", L"C:/ostrel/R1/derived"},
      {"", L"C:/ostrel/R1/toolbox/ostrel/connector2/connector/docroot"},
  };
  // Copying into a vector makes the comparison cover the iteration order as well as the contents.
  EXPECT_EQ(Entries(roots.begin(), roots.end()), expected);
  EXPECT_TRUE(refusals.empty());
}

TEST(StaticContentRootsTest, EmptyInstallationMakesNoRootAtTheFilesystemRoot) {
  fl::filesystem::stand_in::setInstallPath(L"");
  std::vector<std::string> refusals;
  EXPECT_TRUE(buildStaticContentRoots(refusals).empty());
  // Refusals are compared in order, and that order is not the key order of the first test:
  // "/remote" stands before "/toolbox" here.
  const std::vector<std::string> expected = {
      "No installation folder: static content root \"/ui\" not added",
      "No installation folder: static content root \"/remote\" not added",
      "No installation folder: static content root \"/toolbox\" not added",
      "No installation folder: static content root \"/ostrel/toolbox\" not added",
      "No installation folder: static content root \"/derived\" not added",
      "No installation folder: static content root \"/test\" not added",
      "No installation folder: static content root \"\" not added",
  };
  EXPECT_EQ(refusals, expected);
}

}  // namespace
}  // namespace quillmere
