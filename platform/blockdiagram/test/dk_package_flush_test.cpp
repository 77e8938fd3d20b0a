// When a save asks the disk to keep what it wrote. This program defines
// fsync itself, so that the writer's calls land here: each call is recorded
// with what the folder holds at that moment, then made as a system call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dravnik/dk_package_helper.h"
#include "dravnik/dk_package_writer.h"

namespace {

namespace fs = std::filesystem;

// Set while a test records; the package whose folder it watches.
const std::string* watched = nullptr;
std::vector<std::string> flushes;

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void record(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const ino_t package = inodeOf(*watched);
  if (S_ISDIR(st.st_mode)) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), target, sizeof target - 1) < 0) return;
    flushes.push_back("folder " + std::string(target) + " holding file " + std::to_string(package));
  } else {
    flushes.push_back("file " + std::to_string(st.st_ino) +
                      (st.st_ino == package ? " as the package" : " under another name"));
  }
}

}  // namespace

extern "C" int fsync(int fd) {
  if (watched != nullptr) record(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

TEST(PackageFlushTest, TheNewFileIsFlushedBeforeTheRenameAndTheFolderAfter) {
  const std::string folder = ::testing::TempDir() + "dk_flush/";
  fs::create_directories(folder);
  const std::string path = folder + "p.dkpkg";
  for (const char* what : {"a new package", "a package saved over"}) {
    SCOPED_TRACE(what);
    flushes.clear();
    watched = &path;
    dksPackageWriter w(path, nullptr, DravnikVersion::getCurrent());
    w.writePart(dksContainerSupport::getBlockDiagramPartDefinition(), "{\"name\": \"m\"}");
    w.commit();
    watched = nullptr;
    const std::string saved = std::to_string(inodeOf(path));
    EXPECT_EQ(flushes, (std::vector<std::string>{
                           "file " + saved + " under another name",
                           "folder " + fs::canonical(folder).string() + " holding file " + saved}));
  }
  fs::remove_all(folder);
}

}  // namespace
