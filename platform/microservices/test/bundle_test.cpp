/*
 * Installs small test libraries as bundles in a running framework and checks what starting,
 * stopping, uninstalling and failing leave behind in state, services and the bundle list. The
 * first group takes a started framework from startedFramework, reaches its context, installs a
 * library by path and drives the returned bundle. The second group mostly works on scratch copies:
 * copyOf duplicates a library, embed runs the manifest tool on the copy, and the framework then
 * installs the result. Bundles and contexts are raw pointers, so a test holds the framework's
 * shared pointer for as long as it uses them.
 */
#include <gtest/gtest.h>
#include <us/usBundleContext.h>
#include <us/usFramework.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "probe.h"

namespace {

// Removes a file the test made in its scratch folder once the test is done
// with it.
struct RemovedAfterwards {
  // Running in a destructor, the removal also happens when an ASSERT returns early from the test.
  // The result is ignored, so a file that was never made does no harm.
  ~RemovedAfterwards() { std::remove(path.c_str()); }
  // A reference, not a copy: the string must be declared before the guard. Locals die in reverse
  // order, so the path is then still alive when the destructor reads it.
  const std::string& path;
};

struct ProbeImpl : us_test::Probe {};

// Counts how often the probe is fetched and given back. The test bundle's activator fetches it on
// start and has an empty Stop, so a rise in ungets cannot come from its Stop method.
class ProbeFactory : public us::ServiceFactory {
 public:
  us::InterfaceMapConstPtr GetService(us::Bundle* bundle,
                                      const us::ServiceRegistrationBase&) override {
    // Names the bundle that asked, which shows that the use is charged to the test bundle and not
    // to the framework whose context registered the factory.
    lastBundle = bundle->GetSymbolicName();
    ++gets;
    return us::MakeInterfaceMap<us_test::Probe>(std::make_shared<ProbeImpl>());
  }
  void UngetService(us::Bundle*, const us::ServiceRegistrationBase&,
                    const us::InterfaceMapConstPtr&) override {
    ++ungets;
  }
  std::atomic<int> gets{0};
  std::atomic<int> ungets{0};
  std::string lastBundle;
};

// The configuration entries can be read as properties of bundle 0, which is how the activator
// finds "test.fail_start".
std::shared_ptr<us::Framework> startedFramework(us::AnyMap configuration = {}) {
  auto framework = us::FrameworkFactory().NewFramework(configuration);
  framework->Start();
  return framework;
}

TEST(BundleTest, InstalledBundleReadsManifestAndStartsItsActivator) {
  auto framework = startedFramework();
  auto* context = framework->GetBundleContext();
  auto bundles = context->InstallBundles(US_TEST_BUNDLE);
  // Fatal on purpose of safety for the next line: front() on an empty vector is undefined.
  ASSERT_EQ(bundles.size(), 1u);
  us::Bundle* bundle = bundles.front();
  EXPECT_EQ(bundle->GetSymbolicName(), "us_test_bundle");
  // Id 0 belongs to the framework itself, so the first installed bundle gets 1.
  EXPECT_EQ(bundle->GetBundleId(), 1);
  EXPECT_EQ(bundle->GetProperty("bundle.version").ToString(), "3");
  EXPECT_EQ(bundle->GetProperty("test.list").ToString(), "[a,true]");
  // Installing the same location again hands back the same Bundle pointers instead of a second
  // bundle.
  EXPECT_EQ(context->InstallBundles(US_TEST_BUNDLE), bundles);
  // Installing alone does not run the activator, so its service appears only after Start below.
  EXPECT_FALSE(context->GetServiceReference<us_test::BundleService>());

  bundle->Start();
  EXPECT_EQ(bundle->GetState(), us::Bundle::STATE_ACTIVE);
  auto ref = context->GetServiceReference<us_test::BundleService>();
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.GetBundle(), bundle);
  EXPECT_EQ(context->GetService(ref)->name(), "from the test bundle");
}

TEST(BundleTest, StoppingWithdrawsWhatItRegisteredAndGivesBackWhatItGot) {
  auto framework = startedFramework();
  auto* context = framework->GetBundleContext();
  auto factory = std::make_shared<ProbeFactory>();
  // Must come before the bundle starts, because the activator looks for a probe just once, inside
  // its Start.
  context->RegisterService<us_test::Probe>(factory);
  us::Bundle* bundle = context->InstallBundles(US_TEST_BUNDLE).front();
  bundle->Start();
  EXPECT_EQ(factory->gets, 1);
  EXPECT_EQ(factory->lastBundle, "us_test_bundle");
  bundle->Stop();
  EXPECT_EQ(factory->ungets, 1);
  EXPECT_FALSE(context->GetServiceReference<us_test::BundleService>());
  // A bundle that has run goes back to resolved, not to installed.
  EXPECT_EQ(bundle->GetState(), us::Bundle::STATE_RESOLVED);
  // Started again, the same library and activator serve a new start.
  bundle->Start();
  // The first use was given back on stop, so the second start has to ask the factory again; a use
  // kept across the stop would leave the count at 1.
  EXPECT_EQ(factory->gets, 2);
  EXPECT_TRUE(context->GetServiceReference<us_test::BundleService>());
}

TEST(BundleTest, FailedStartLeavesNothingRegistered) {
  // The value must be a bool: the activator casts it with any_cast<bool>, and another type would
  // raise a cast error with a different text.
  auto framework = startedFramework({{"test.fail_start", true}});
  auto* context = framework->GetBundleContext();
  us::Bundle* bundle = context->InstallBundles(US_TEST_BUNDLE).front();
  try {
    // The activator registers its service before it throws, so the empty lookup at the end shows
    // that the framework withdrew it after the failure.
    bundle->Start();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The framework puts the bundle's name in front of the activator's own text, "asked to fail".
    EXPECT_STREQ(e.what(), "Bundle us_test_bundle failed to start: asked to fail");
  }
  EXPECT_EQ(bundle->GetState(), us::Bundle::STATE_RESOLVED);
  EXPECT_FALSE(context->GetServiceReference<us_test::BundleService>());
}

TEST(BundleTest, BadBundleFilesAreRefusedAndNothingIsInstalled) {
  const std::string missing = "/nonexistent/libnothing.so";
  const std::string textFile = ::testing::TempDir() + "us_not_a_library.txt";
  const RemovedAfterwards removeTextFile{textFile};
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // install reads it.
  std::ofstream(textFile) << "plain text, no archive at all";
  // The first location cannot be opened at all, while the other two can be read but carry no
  // archive. The messages keep these two reasons apart.
  struct Case {
    std::string location;
    std::string message;
  } cases[] = {
      {missing, "Failed to install bundle at location " + missing + ": the file cannot be read"},
      {US_PLAIN_LIBRARY, std::string("Failed to install bundle at location ") + US_PLAIN_LIBRARY +
                             ": no bundle manifest found (the file carries no archive)"},
      {textFile, "Failed to install bundle at location " + textFile +
                     ": no bundle manifest found (the file carries no archive)"},
  };
  auto framework = startedFramework();
  auto* context = framework->GetBundleContext();
  for (const auto& c : cases) {
    try {
      context->InstallBundles(c.location);
      ADD_FAILURE() << c.location << " was installed";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // The one remaining entry is the framework, which counts as a bundle in its own list.
  EXPECT_EQ(context->GetBundles().size(), 1u);
}

TEST(BundleTest, BundleWithoutEntryPointsFailsToStart) {
  auto framework = startedFramework();
  auto* context = framework->GetBundleContext();
  // Installing needs only the manifest, so it succeeds here; the entry points are first missed on
  // Start.
  us::Bundle* bundle = context->InstallBundles(US_NO_ENTRY_BUNDLE).front();
  try {
    bundle->Start();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The symbol looked for ends in the bundle's symbolic name, so the name in the manifest has to
    // match the one the library was built with.
    EXPECT_EQ(e.what(),
              std::string("Bundle library ") + US_NO_ENTRY_BUNDLE +
                  " lacks the entry point _us_set_bundle_context_instance_us_no_entry_bundle");
  }
  // Still installed, unlike a bundle whose activator threw, which ends up resolved: this failure
  // comes before the bundle counts as resolved.
  EXPECT_EQ(bundle->GetState(), us::Bundle::STATE_INSTALLED);
}

TEST(BundleTest, FrameworkStopStopsItsBundles) {
  auto framework = startedFramework();
  us::Bundle* bundle = framework->GetBundleContext()->InstallBundles(US_TEST_BUNDLE).front();
  bundle->Start();
  // The bundle is not stopped by hand, so its resolved state below can only come from the
  // framework's stop.
  framework->Stop();
  EXPECT_EQ(bundle->GetState(), us::Bundle::STATE_RESOLVED);
  EXPECT_THROW(framework->GetBundleContext()->GetServiceReferences(""), std::runtime_error);
}

}  // namespace

namespace {

// Returns the full path of the copy. The name may include a subfolder, which must already exist.
// Only the bytes are copied, not the permissions, and a leftover file of that name is overwritten.
std::string copyOf(const std::string& from, const std::string& name) {
  const std::string to = ::testing::TempDir() + name;
  std::ifstream in(from, std::ios::binary);
  std::ofstream(to, std::ios::binary | std::ios::trunc) << in.rdbuf();
  return to;
}

// Writes the manifest to a scratch file and runs the embedding tool on the library in place.
// Returns the raw status of std::system, where 0 means that the tool succeeded. The tool's error
// output is dropped.
int embed(const std::string& library, const std::string& name, const std::string& manifest) {
  const std::string manifestFile = ::testing::TempDir() + "us_manifest.json";
  const RemovedAfterwards removeManifest{manifestFile};
  std::ofstream(manifestFile, std::ios::trunc) << manifest;
  const std::string command = std::string(US_EMBED_MANIFEST) + " " + library + " " + name + " " +
                              manifestFile + " 2>/dev/null";
  return std::system(command.c_str());
}

TEST(BundleManifestTest, EmbeddingAgainReplacesTheManifest) {
  const std::string library = copyOf(US_TEST_BUNDLE, "us_reembedded_bundle.so");
  const RemovedAfterwards removeLibrary{library};
  ASSERT_EQ(embed(library, "us_test_bundle", "{\"bundle.version\" : 4}"), 0);
  ASSERT_EQ(embed(library, "us_test_bundle", "{\"bundle.version\" : 5}"), 0);
  auto framework = startedFramework();
  us::Bundle* bundle = framework->GetBundleContext()->InstallBundles(library).front();
  EXPECT_EQ(bundle->GetProperty("bundle.version").ToString(), "5");
  // The bundle as built has more than one header, for example "test.list". A count of 1 shows that
  // the new manifest replaced the old one and was not merged into it.
  EXPECT_EQ(bundle->GetHeaders().size(), 1u);
  // Starting proves that the library can still be loaded and its entry points found after two
  // rewrites.
  bundle->Start();
  EXPECT_TRUE(framework->GetBundleContext()->GetServiceReference<us_test::BundleService>());
}

TEST(BundleManifestTest, ManifestWithCrlfLinesAndAlignedColonsIsRead) {
  const std::string library = copyOf(US_TEST_BUNDLE, "us_crlf_bundle.so");
  const RemovedAfterwards removeLibrary{library};
  ASSERT_EQ(embed(library, "us_test_bundle",
                  "{\r\n  \"bundle.name\"       : \"us_test_bundle\",\r\n"
                  "  \"zq.component.name\" : \"test/area\"\r\n}\r\n"),
            0);
  auto framework = startedFramework();
  us::Bundle* bundle = framework->GetBundleContext()->InstallBundles(library).front();
  EXPECT_EQ(bundle->GetProperty("bundle.name").ToString(), "us_test_bundle");
  EXPECT_EQ(bundle->GetProperty("zq.component.name").ToString(), "test/area");
}

// The embedding tool accepts these inputs and returns 0, so the refusal has to come from the
// install.
TEST(BundleManifestTest, ManifestsThatCannotServeAreRefused) {
  struct Case {
    std::string name;
    std::string manifest;
    std::string why;
  } cases[] = {
      {"us_test_bundle", "[1, 2]", "the manifest is not a JSON object"},
      {"us_test_bundle", "{\"a\" : ", "the manifest is not valid JSON: "},
      {"bad-name", "{}",
       "the symbolic name \"bad-name\" is not made of letters, digits and underscores"},
  };
  auto framework = startedFramework();
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case a location of its own: us_bad_manifest_0.so, then 1 and 2.
    const std::string library =
        copyOf(US_PLAIN_LIBRARY, "us_bad_manifest_" + std::to_string(n++) + ".so");
    const RemovedAfterwards removeLibrary{library};
    ASSERT_EQ(embed(library, c.name, c.manifest), 0);
    try {
      framework->GetBundleContext()->InstallBundles(library);
      ADD_FAILURE() << c.manifest << " was installed";
    } catch (const std::runtime_error& e) {
      const std::string expected = "Failed to install bundle at location " + library + ": " + c.why;
      // Only the start is compared, because the invalid JSON message goes on with details of the
      // parse error.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
    }
  }
  EXPECT_EQ(framework->GetBundleContext()->GetBundles().size(), 1u);
}

TEST(BundleManifestTest, DamagedArchiveIsRefused) {
  const std::string library = copyOf(US_TEST_BUNDLE, "us_damaged_bundle.so");
  const RemovedAfterwards removeLibrary{library};
  {
    // Overwrite the first bytes of the appended archive's central directory
    // position with a huge offset.
    std::fstream file(library, std::ios::binary | std::ios::in | std::ios::out);
    // A ZIP archive without a comment ends in a 22-byte record that holds the directory offset at
    // byte 16, so the write starts 6 bytes before the end of the file. A file stream has one
    // shared position, so seekg also places the write.
    file.seekg(-22 + 16, std::ios::end);
    // Lowest byte first, this reads as 2147483647, far past the end of the library.
    const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
    file.write(huge, 4);
  }
  // The block above has closed the file, so the changed bytes are on disk before the install reads
  // them.
  auto framework = startedFramework();
  try {
    framework->GetBundleContext()->InstallBundles(library);
    FAIL() << "installed";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to install bundle at location " + library +
                                         ": the appended archive is damaged");
  }
}

// What a folder holds, the library aside: names with link targets, or with
// the bytes of a file (their count once they are many).
std::map<std::string, std::string> besidesTheLibrary(const std::string& folder,
                                                     const std::string& library) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name == library) continue;
    // Checked before opening, because opening follows the link: a link replaced by a plain file
    // with the same bytes would otherwise look unchanged.
    if (e.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(e.path()).string();
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(in), {});
      // A file of 64 bytes is kept as text, while one of 65 becomes "65 bytes".
      entries[name] = bytes.size() <= 64 ? bytes : std::to_string(bytes.size()) + " bytes";
    }
  }
  return entries;
}

// Follows links and drops the file type bits, so a regular file of mode 0750 gives 0750. A failed
// stat gives 0.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(BundleManifestTest, EmbeddingChangesTheLibraryAloneWhereverItIsReached) {
  namespace fs = std::filesystem;
  const std::string folder = ::testing::TempDir() + "us_embed_surroundings/";
  struct Case {
    const char* what;
    // Runs after the folder has been emptied and made anew, so it can create its files and links
    // without clashing with those of the case before.
    std::function<void()> setUp;
    // The file the library path leads to, in the folder.
    const char* library;
  } cases[] = {
      {"a library of mode 0750",
       [&] {
         copyOf(US_TEST_BUNDLE, "us_embed_surroundings/lib.so");
         fs::permissions(folder + "lib.so", fs::perms(0750));
       },
       "lib.so"},
      {"a library reached through a link",
       [&] {
         copyOf(US_TEST_BUNDLE, "us_embed_surroundings/real.so");
         // The target is relative, so it is resolved in the link's own folder. Afterwards lib.so
         // must still read "link to real.so", with the new manifest in real.so.
         fs::create_symlink("real.so", folder + "lib.so");
       },
       "real.so"},
      {"a link where the tool once put its temporary file",
       [&] {
         copyOf(US_TEST_BUNDLE, "us_embed_surroundings/lib.so");
         std::ofstream(folder + "notes.txt") << "the user's notes";
         // Writing through this link would change notes.txt, and replacing or removing it would
         // change its own entry. Either would show in the comparison.
         fs::create_symlink("notes.txt", folder + "lib.so.manifest.tmp");
       },
       "lib.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.setUp();
    // Taken after the set-up and before the embedding. The manifest that embed writes lies outside
    // this folder, so it cannot disturb the comparison.
    const auto before = besidesTheLibrary(folder, c.library);
    const unsigned mode = modeOf(folder + c.library);
    ASSERT_EQ(embed(folder + "lib.so", "us_test_bundle", "{\"bundle.version\" : 6}"), 0);
    EXPECT_EQ(besidesTheLibrary(folder, c.library), before);
    EXPECT_EQ(modeOf(folder + c.library), mode);
    auto framework = startedFramework();
    us::Bundle* bundle = framework->GetBundleContext()->InstallBundles(folder + c.library).front();
    EXPECT_EQ(bundle->GetProperty("bundle.version").ToString(), "6");
  }
  fs::remove_all(folder);
}

TEST(BundleManifestTest, AFullDiskLeavesTheLibraryAndNoTemporaryFile) {
  namespace fs = std::filesystem;
  const std::string folder = ::testing::TempDir() + "us_embed_full_disk/";
  fs::create_directories(folder);
  const std::string library = copyOf(US_TEST_BUNDLE, "us_embed_full_disk/lib.so");
  const std::string manifest = folder + "manifest.json";
  std::ofstream(manifest) << "{\"bundle.version\" : 7}";
  std::ifstream in(library, std::ios::binary);
  const std::string old(std::istreambuf_iterator<char>(in), {});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The limit and the ignored signal are set in the child, so the test process keeps its own, and
  // both survive the exec. If SIGXFSZ were not ignored, it would kill the tool, and WIFEXITED
  // below would be false.
  if (child == 0) {
    // The limit stands for the disk: a write past it fails with EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    // Half the library's size, so a complete new copy cannot be written: for 20000 bytes, writing
    // stops at 10000.
    const rlimit limit{old.size() / 2, old.size() / 2};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execl(US_EMBED_MANIFEST, US_EMBED_MANIFEST, library.c_str(), "us_test_bundle",
            manifest.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The tool's own failure code. A 127 would mean that the exec failed and the tool never ran.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream after(library, std::ios::binary);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two whole binaries.
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), {}) == old);
  // The manifest is short enough to be compared byte for byte, and a temporary file left behind
  // would be an extra entry.
  EXPECT_EQ(besidesTheLibrary(folder, "lib.so"),
            (std::map<std::string, std::string>{{"manifest.json", "{\"bundle.version\" : 7}"}}));
  fs::remove_all(folder);
}

TEST(BundleManifestTest, UninstalledBundleLeavesTheListAndItsServicesGo) {
  auto framework = startedFramework();
  auto* context = framework->GetBundleContext();
  us::Bundle* bundle = context->InstallBundles(US_TEST_BUNDLE).front();
  bundle->Start();
  // Called on an active bundle without a Stop first, so uninstalling has to withdraw the services
  // itself. The Bundle object can still be asked for its state afterwards.
  bundle->Uninstall();
  EXPECT_EQ(bundle->GetState(), us::Bundle::STATE_UNINSTALLED);
  EXPECT_EQ(context->GetBundles(), std::vector<us::Bundle*>{framework.get()});
  EXPECT_FALSE(context->GetServiceReference<us_test::BundleService>());
  EXPECT_THROW(bundle->Start(), std::runtime_error);
}

}  // namespace
