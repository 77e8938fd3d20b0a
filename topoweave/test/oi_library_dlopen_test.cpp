// The library as the environment meets it: loaded by file name, its entry
// points and version data found by name, then used only through the class
// system. This program does not link the library.

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dravnik/dk_diagram_loader.h"
#include "ocos/cos_array_access.h"
#include "ocos/cos_package.h"
#include "ocos/interpreter.h"

namespace {

namespace interp = ocos::interp;

// The descriptor as the environment reads it: by offset.
struct Descriptor {
  // Points to an array of entries. Even with a count of 0 the array exists, and its first entry is
  // null.
  const void* const* functions;
  std::uint32_t libraryConstant;
  std::uint32_t reserved;
  std::uint64_t timeStamp;
  std::uint64_t count;
};
// With 8-byte pointers the fields take 8 + 4 + 4 + 8 + 8 = 32 bytes without padding, at offsets 0,
// 8, 12, 16 and 24.
static_assert(sizeof(Descriptor) == 32);

class LibraryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves undefined functions during the load, so a missing one fails here and not
    // at a later call. RTLD_LOCAL keeps the library's names out of global lookup.
    library_ = dlopen(TOPOWEAVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  // F is the function pointer type for an entry point. For exported data it is a pointer to the
  // variable, so the version strings need one more dereference.
  template <class F>
  static F symbol(const char* name) {
    void* s = dlsym(library_, name);
    EXPECT_NE(s, nullptr) << name;
    return reinterpret_cast<F>(s);
  }
  // Shared by the tests and not closed by this fixture: the class system goes on holding package
  // descriptions that came from the library.
  static void* library_;
};
void* LibraryTest::library_ = nullptr;

TEST_F(LibraryTest, VersionDataIsExportedByName) {
  EXPECT_STREQ(*symbol<const char* const*>("topoweave_relative_path"), "bin\\win64\\topoweave.dll");
  EXPECT_STREQ(*symbol<const char* const*>("topoweave_version"), "1.0.0");
  const char* date = *symbol<const char* const*>("topoweave_build_date");
  EXPECT_EQ(std::strlen(date), 11u) << date;  // "Jun 29 2017"
}

TEST_F(LibraryTest, BuiltinTableIsEmptyAndStable) {
  auto query = symbol<const Descriptor* (*)()>("QueryOLFcnTable_topoweave");
  const Descriptor* d = query();
  ASSERT_NE(d, nullptr);
  // The same address must come back each time, so a caller may keep the pointer.
  EXPECT_EQ(query(), d);
  EXPECT_EQ(d->count, 0u);
  EXPECT_EQ(d->reserved, 0u);
  EXPECT_EQ(d->libraryConstant, 0x54575631u);
  EXPECT_GT(d->timeStamp, 1500000000u);
  ASSERT_NE(d->functions, nullptr);
  EXPECT_EQ(d->functions[0], nullptr);
}

TEST_F(LibraryTest, InitialiseAddsThePackageOnceAndTerminateKeepsIt) {
  auto initialise = symbol<void (*)()>("OLInitialize_topoweave");
  auto terminate = symbol<void (*)()>("OLTerminate_topoweave");
  // The step of three below appears only on the first initialise in the process, so this test has
  // to run before the next one, which initialises as well.
  const std::size_t before = ocos::COSPackage::getOwnedDescriptionCount();
  initialise();
  const std::size_t after = ocos::COSPackage::getOwnedDescriptionCount();
  EXPECT_EQ(after, before + 3);  // Dravnik, Dravnik.SystemArchitecture, ...internal
  initialise();
  EXPECT_EQ(ocos::COSPackage::getOwnedDescriptionCount(), after);
  // Terminating must not withdraw the package, since the class system still owns its description.
  terminate();
  ocos::COSPackage* p =
      ocos::COSPackage::getPackage(ocos::COSNameID("Dravnik.SystemArchitecture.internal"));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->getInfo()->getName(), "internal");
}

TEST_F(LibraryTest, InterpreterCodeBuildsAnArchitectureByHand) {
  // Repeated here so that the test also works when it is run alone.
  symbol<void (*)()>("OLInitialize_topoweave")();
  const std::string pkg = "Dravnik.SystemArchitecture.internal";
  auto name = matrix::create_ustring(L"byHand");
  interp::Value app = interp::construct(pkg + ".ApplicationManager", {name.get()});
  interp::Value architecture = interp::getProperty(app.get(), "ArchitectureDescription");
  auto ctrl = matrix::create_ustring(L"Ctrl");
  auto c = interp::callMethod(architecture.get(), "addComponent", {ctrl.get()});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(interp::display(c[0].get()), "dk.sysarchModel.arch.CompositeComponent \"Ctrl\"");
  // The architecture's Value is still held afterwards, but it belonged to the manager, so the next
  // call through it must throw.
  interp::release(app.get());
  EXPECT_THROW(interp::callMethod(architecture.get(), "addComponent", {ctrl.get()}),
               std::runtime_error);
}

}  // namespace
