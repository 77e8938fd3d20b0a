// What a save leaves in the package's folder, whatever it finds there: a
// package that opens, or the old package byte for byte and a clear error.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dravnik/dk_package_helper.h"
#include "dravnik/dk_package_reader.h"
#include "dravnik/dk_package_writer.h"

namespace {

namespace fs = std::filesystem;

const dksPartDefinition& root() { return dksContainerSupport::getBlockDiagramPartDefinition(); }

// The static local is built once on the first call, so each caller gets a reference to the same
// object. A part saved through it can be read back with the same definition. Its parent is the
// root part, which writePackage writes first.
const dksPartDefinition& extra() {
  static const dksPartDefinition d("extra", "/dravnik/extra.json", "application/json",
                                   "http://example.test/rel/extra", &root());
  return d;
}

// Only `extraContent` tells one save from another in these tests: "old" before the save under
// test, "new" or noise from it. Whatever the writer throws passes through to the caller.
void writePackage(const std::string& path, std::string extraContent,
                  std::string rootContent = "{\"name\": \"m\"}") {
  dksPackageWriter w(path, nullptr, DravnikVersion::getCurrent());
  w.writePart(root(), std::move(rootContent));
  w.writePart(extra(), std::move(extraContent));
  w.commit();
}

// Bytes that do not compress, so that writing them takes a while.
std::string noise(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  // An xorshift generator stuck at 0 yields 0 forever, and the string would then be all NULs and
  // compress well. The + 1 gives seed 0 a state of 1. Equal seeds give equal bytes, so a saved
  // part can be compared with its source.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 56);
  }
  return bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string modeOf(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so for a link this reports on the link itself rather than its
  // target. The mask keeps the set-id and sticky bits along with the permissions: mode 0600 gives
  // "0600".
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// What the user finds in a file: the extra part of a package that opens, or
// the bytes of any other file (their count once they are many).
std::string contentOf(const fs::path& path) {
  // Trying the reader first makes the result depend on whether the package opens, not on its name.
  // A damaged package, or one whose extra part cannot be read, falls through to its raw bytes, so
  // it never compares equal to a good one.
  try {
    return "package holding '" + dksPackageReader(path).readPart(extra()) + "'";
  } catch (const std::exception&) {
    const std::string bytes = bytesOf(path);
    return bytes.size() <= 64 ? "'" + bytes + "'" : std::to_string(bytes.size()) + " bytes";
  }
}

std::string fileEntry(const std::string& mode, const std::string& content) {
  return "file " + mode + " " + content;
}

// Every entry below `folder` (which ends in '/'), hidden ones included, as
// the user would find it.
std::map<std::string, std::string> listing(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    // Cutting folder.size() characters leaves a relative name such as "store/real.dkpkg". Without
    // the closing '/' in `folder`, each name would start with one.
    const std::string name = e.path().string().substr(folder.size());
    // Links are tested first because is_directory() follows them. A link that a save replaced with
    // a plain file would otherwise look the same as before, and a dangling link is still listed by
    // its target.
    if (e.is_symlink())
      entries[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      entries[name] = "folder";
    else
      entries[name] = fileEntry(modeOf(e.path()), contentOf(e.path()));
  }
  return entries;
}

// The iteration order is unspecified, so a comparison with a literal list is reliable for one name
// only, which is how the tests use it.
std::vector<std::string> visibleNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  return names;
}

class PackageSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = ::testing::TempDir() + "dk_save_" + info->name() + "/";
    // Clears what an interrupted earlier run may have left, since the folder name depends only on
    // the test's name.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = folder_ + "p.dkpkg";
    // The mask decides the mode of a new file: 0666 without the bits of 022 is 0644, the mode the
    // first test expects. It applies to the whole process, so TearDown puts the old one back.
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(folder_);
  }

  std::string folder_;
  std::string path_;
  mode_t oldMask_ = 0;
};

// Counts direct entries only, hidden ones included, so a temporary file shows up here even when
// visibleNames leaves it out.
long entriesIn(const std::string& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Saves a large package in a child process and kills the save once it has
// made its first file; tries again when a save ends before it is seen.
// False when none could be killed.
bool killASaveWhileItWrites(const std::string& folder, const std::string& path) {
  // 16 MiB that do not compress keep the child writing long enough to be seen. They are made
  // before the fork, so the child starts saving at once.
  const std::string content = noise(std::size_t{16} << 20, 7);
  // `path` should already exist: a save that completes then replaces a file and leaves the count
  // unchanged, while one under way raises it, say from 1 to 2.
  const long before = entriesIn(folder);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      // The child is a copy of the test program. No exception may leave this block, and _exit ends
      // the process without running the exit handlers or flushing stdio buffers inherited from the
      // parent.
      try {
        writePackage(path, content);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    bool ended = false;
    // waitpid with WNOHANG returns 0 while the child runs and its pid once it has ended and been
    // reaped. When the count changes first, the && skips waitpid and `ended` stays false.
    while (entriesIn(folder) == before && !(ended = ::waitpid(child, &status, WNOHANG) == child))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A child reaped in the loop must not be signalled, as its pid may already belong to another
    // process. One not yet reaped is killed and then waited for, so no zombie remains.
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    // The save may finish between being seen and being killed. It then counts as a normal exit,
    // and the next attempt starts.
    if (WIFSIGNALED(status)) return true;
  }
  return false;
}

// One state of the folder and the outcome expected of a save into it. `savedAs` and `error`
// exclude each other: a save that goes through has a null `error`, a refused one a null `savedAs`.
struct Surrounding {
  const char* what;
  // Makes the folder as the save finds it.
  std::function<void(const std::string& folder, const std::string& path)> setUp;
  // The file the save writes, relative to the folder; null when it is refused.
  const char* savedAs;
  // What follows "Cannot write '<path>'" when the save is refused.
  const char* error;
};

TEST_F(PackageSaveTest, WhatTheFolderHoldsIsKeptAndTheSaveLandsWhereItShould) {
  const Surrounding cases[] = {
      {"a new package", [](const std::string&, const std::string&) {}, "p.dkpkg", nullptr},
      {"a package of mode 0600",
       [](const std::string&, const std::string& path) {
         writePackage(path, "old");
         fs::permissions(path, fs::perms(0600));
       },
       "p.dkpkg", nullptr},
      {"a read-only package",
       [](const std::string&, const std::string& path) {
         writePackage(path, "old");
         fs::permissions(path, fs::perms(0444));
       },
       nullptr, ": it is read-only."},
      {"a package reached through two links",
       [](const std::string& folder, const std::string& path) {
         // Each relative link is resolved from its own folder: p.dkpkg leads to store/alias.dkpkg,
         // and that to store/real.dkpkg. The save must reach the last file, keep its mode 0640 and
         // leave both links as links.
         fs::create_directory(folder + "store");
         writePackage(folder + "store/real.dkpkg", "old");
         fs::permissions(folder + "store/real.dkpkg", fs::perms(0640));
         fs::create_symlink("real.dkpkg", folder + "store/alias.dkpkg");
         fs::create_symlink("store/alias.dkpkg", path);
       },
       "store/real.dkpkg", nullptr},
      {"a link to a package not saved yet",
       [](const std::string& folder, const std::string& path) {
         // The target does not exist yet, so the listing has no entry for it, and the expected
         // mode is that of a new file.
         fs::create_directory(folder + "store");
         fs::create_symlink("store/new.dkpkg", path);
       },
       "store/new.dkpkg", nullptr},
      {"a link where the writer once put its temporary file",
       [](const std::string& folder, const std::string& path) {
         // Writing through the link at p.dkpkg.saving would overwrite notes.txt. The listing
         // covers both, so a changed note or a replaced link fails the case.
         writePackage(path, "old");
         std::ofstream(folder + "notes.txt") << "the user's notes";
         fs::create_symlink("notes.txt", path + ".saving");
       },
       "p.dkpkg", nullptr},
      {"a file where the writer once put its temporary file",
       [](const std::string&, const std::string& path) {
         writePackage(path, "old");
         std::ofstream(path + ".saving") << "the user's notes";
       },
       "p.dkpkg", nullptr},
      {"a leftover of a killed save",
       [](const std::string& folder, const std::string& path) {
         writePackage(path, "old");
         // ASSERT_TRUE returns from this lambda only. The loop below still runs the save, but the
         // case is already marked as failed.
         ASSERT_TRUE(killASaveWhileItWrites(folder, path));
         // The old package and the leftover make two. The leftover is also part of the expected
         // listing, so the next save must neither remove nor reuse it.
         EXPECT_EQ(entriesIn(folder), 2) << "no leftover";
         // A leftover is no file the user takes for one of theirs.
         EXPECT_EQ(visibleNames(folder), std::vector<std::string>{"p.dkpkg"});
       },
       "p.dkpkg", nullptr},
  };
  for (const Surrounding& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so the folder is emptied here.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    c.setUp(folder_, path_);
    // Taken after setUp, this snapshot is what must still be there after the save. Only the
    // `savedAs` entry is changed below, so any stray file, lost link or altered mode shows as a
    // difference.
    std::map<std::string, std::string> expected = listing(folder_);
    if (c.savedAs != nullptr) {
      // An existing package keeps its mode, a new one gets 0644. For the 0600 case the entry
      // becomes "file 0600 package holding 'new'".
      const std::string mode =
          expected.count(c.savedAs) != 0 ? modeOf(folder_ + c.savedAs) : "0644";
      expected[c.savedAs] = fileEntry(mode, "package holding 'new'");
    }
    try {
      writePackage(path_, "new");
      EXPECT_EQ(c.error, nullptr) << "saved";
    } catch (const dksPackageError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write '" + path_ + "'" + (c.error ? c.error : "."));
    }
    // Compared after a refusal too, where `expected` is the untouched snapshot.
    EXPECT_EQ(listing(folder_), expected);
  }
}

struct LimitCase {
  const char* what;
  std::function<void(dksPackageWriter&)> write;
  // What follows "Cannot save '<path>': "; empty when the save goes through.
  std::string error;
};

TEST_F(PackageSaveTest, APackageBeyondWhatOpensIsRefusedAndTheOldOneStays) {
  // The default limits, which a reader made from a path alone applies as well. The byte counts in
  // the expected messages are written out, so changing a default means changing those texts.
  const dksPackageReadLimits limits;
  const dksPartDefinition longType("long", "/dravnik/long.json",
                                   std::string(limits.maxManifestTextBytes + 1, 't'), "", &root());
  const std::string json = "{\"name\": \"m\"}";
  const LimitCase cases[] = {
      {"a part beyond maxPartBytes",
       [&](dksPackageWriter& w) {
         w.writePart(extra(), std::string(limits.maxPartBytes + 1, 'x'));
       },
       "part '/dravnik/extra.json' holds more than 67108864 bytes, the most a package holds in "
       "one part."},
      {"parts beyond maxTotalBytes together",
       [&](dksPackageWriter& w) {
         // Each part stays below the limit for one part, so only the sum can be refused: 268435456
         // / 5 + 1 is 53687092, and five of them make 268435460, 4 bytes too many.
         for (int i = 0; i < 5; ++i) {
           const std::string name = "/dravnik/bulk" + std::to_string(i) + ".json";
           w.writePart(dksPartDefinition(name, name, "application/json", "", &root()),
                       std::string(limits.maxTotalBytes / 5 + 1, 'x'));
         }
       },
       "its parts hold more than 268435456 bytes, the most a package holds in all."},
      {"a part that inflates past maxRatio",
       [&](dksPackageWriter& w) { w.writePart(root(), json + std::string(2200000, ' ')); },
       "part '/dravnik/blockDiagram.json' inflates to more than 250 times its stored size, the "
       "most a package may."},
      {"a manifest text beyond maxManifestTextBytes",
       [&](dksPackageWriter& w) { w.writePart(longType, "{}"); },
       "manifest: JSON text holds a text longer than 65536 bytes."},
      {"a part that inflates past maxRatio only within ratioFreeBytes",
       [&](dksPackageWriter& w) {
         // JSON and spaces together are exactly ratioFreeBytes long. The trailing spaces leave the
         // JSON valid but compress to almost nothing, so the ratio is exceeded and the save must
         // still go through.
         w.writePart(root(), json + std::string(limits.ratioFreeBytes - json.size(), ' '));
       },
       ""},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because an accepted save replaces it.
    writePackage(path_, "old");
    const std::string old = bytesOf(path_);
    dksPackageWriter w(path_, nullptr, DravnikVersion::getCurrent());
    w.writePart(root(), json);
    // Outside the try block, so a limit reported by writePart instead of commit fails the test.
    c.write(w);
    try {
      w.commit();
      EXPECT_EQ(c.error, "") << "saved";
      EXPECT_NO_THROW(dksPackageReader{path_});
    } catch (const dksPackageError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot save '" + path_ + "': " + c.error);
      EXPECT_EQ(bytesOf(path_), old);
    }
    // Holds after a refusal and after a save. The visible name and the total of 1 together rule
    // out a hidden temporary file.
    EXPECT_EQ(visibleNames(folder_), std::vector<std::string>{"p.dkpkg"});
    EXPECT_EQ(entriesIn(folder_), 1);
  }
}

TEST_F(PackageSaveTest, TwoSavesToOnePathAtOnceLeaveAPackageThatOpens) {
  // The two contents differ in size as well as in bytes, so the size in a failure message helps to
  // tell what was read.
  const std::string contents[] = {noise(std::size_t{4} << 20, 1), noise(std::size_t{1} << 20, 2)};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The count must equal the number of threads started below; with fewer, arrive_and_wait would
    // never return. It releases both at once so that their saves overlap.
    std::latch start(2);
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::thread> savers;
    for (const std::string& content : contents) {
      savers.emplace_back([&] {
        start.arrive_and_wait();
        // An exception leaving a thread's function would terminate the program, so it is kept as
        // text. The mutex guards `errors` between the two threads; after the joins it is read
        // without a lock.
        try {
          writePackage(path_, content);
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> lock(mutex);
          errors.push_back(e.what());
        }
      });
    }
    for (std::thread& t : savers) t.join();
    EXPECT_EQ(errors, std::vector<std::string>{});
    try {
      const std::string saved = dksPackageReader(path_).readPart(extra());
      // Either save may land last, but the part must be one content in full. EXPECT_TRUE keeps
      // megabytes of noise out of a failure message.
      EXPECT_TRUE(saved == contents[0] || saved == contents[1]) << saved.size() << " bytes";
    } catch (const dksPackageError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(entriesIn(folder_), 1);
}

TEST_F(PackageSaveTest, AFullDiskLeavesTheOldPackageAndNoTemporaryFile) {
  writePackage(path_, "old");
  const std::string old = bytesOf(path_);
  // 1 MiB that does not compress is sure to pass the 64 KiB limit set in the child.
  const std::string content = noise(std::size_t{1} << 20, 3);
  // Resource limits and signal handling apply to a whole process, and an unprivileged one cannot
  // raise a lowered hard limit again. A child takes them with it when it ends.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit stands for the disk: a write past it fails with EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit, 65536 bytes each. Ignoring SIGXFSZ above matters, since by default that
    // signal kills the process before write can return an error.
    const rlimit limit{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Remains 3 when something other than a dksPackageError is thrown; the paths below set the
    // other codes. The exit status is how the child reports to the parent, as a failed expectation
    // in it would not reach the parent's results.
    int code = 3;
    try {
      writePackage(path_, content);
      code = 1;
    } catch (const dksPackageError& e) {
      const std::string full = "Cannot write '" + path_ + "': " + std::strerror(EFBIG) + ".";
      code = e.what() == full ? 0 : 2;
      if (code == 2) std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only after a normal exit, so a child killed by a signal stops
  // the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved, 2: another error, 3: another exception";
  EXPECT_EQ(bytesOf(path_), old);
  EXPECT_EQ(entriesIn(folder_), 1);
}

}  // namespace
