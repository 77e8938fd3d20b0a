#include "self_signed_certificate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The certificate's folders left in the test's scratch folder.
std::vector<std::string> leftFolders() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(::testing::TempDir())) {
    if (entry.path().filename().string().starts_with("loopback-tls-")) {
      out.push_back(entry.path().string());
    }
  }
  return out;
}

TEST(SelfSignedCertificateTest, WritesItsKeyPairInTheScratchFolderAndRemovesIt) {
  const std::string scratch = fs::canonical(::testing::TempDir()).string();
  {
    connector::loopback::SelfSignedCertificate certificate;
    for (const std::string& file : {certificate.keyFile(), certificate.certificateFile()}) {
      EXPECT_EQ(fs::canonical(file).string().rfind(scratch + "/", 0), 0u) << file;
      EXPECT_GT(fs::file_size(file), 0u) << file;
    }
  }
  EXPECT_EQ(leftFolders(), std::vector<std::string>{});
}

TEST(SelfSignedCertificateTest, RemovesItsFolderWhenItsConstructionFails) {
  EXPECT_THROW(connector::loopback::SelfSignedCertificate(256), std::runtime_error);
  EXPECT_EQ(leftFolders(), std::vector<std::string>{});
}

}  // namespace
