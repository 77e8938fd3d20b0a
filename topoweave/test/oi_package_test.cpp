// The interpreter package descriptions and how the class system keeps them.
// Each test starts from an empty class system. Only one test may call
// getSysarchPackage: its package cache outlives the emptying.

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dk/sysarch/sysarch_internal_package.h"
#include "kf/zero/ocos_binding.h"
#include "ocos/cos_package.h"
#include "ocos/ut_memory.h"

namespace dk::sysarch {
namespace {

using ::testing::ElementsAre;

ocos::COSPackage* package(const std::string& name) {
  return ocos::COSPackage::getPackage(ocos::COSNameID(name));
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ocos::COSPackage::removeAllPackages();
    blocksBefore_ = ocos::utLiveBlockCount();
  }
  void TearDown() override {
    ocos::COSPackage::removeAllPackages();
    // Every description and class info was freed, and none twice (a
    // sanitizer build catches the second free).
    EXPECT_EQ(ocos::utLiveBlockCount(), blocksBefore_);
    kf::zero::registerOcosPackages();
  }
  std::size_t blocksBefore_ = 0;
};

TEST_F(PackageTest, NameIsSplitAtTheLastDot) {
  struct Case {
    const char* full;
    const char* name;
    const char* parent;
  } cases[] = {{"Dravnik.SystemArchitecture.internal", "internal", "Dravnik.SystemArchitecture"},
               {"Dravnik", "Dravnik", ""},
               {"a.", "", "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    auto* p = new SysarchInternalPackage(c.full);
    EXPECT_STREQ(p->getName(), c.name);
    EXPECT_EQ(p->getParentName(), c.parent);
    delete p;
  }
}

TEST_F(PackageTest, APackageWithoutParentIsAddedAtTopLevel) {
  auto* p = new SysarchInternalPackage("Solo");
  p->attachToParent();
  ASSERT_NE(package("Solo"), nullptr);
  EXPECT_EQ(package("Solo")->getInfo(), p);
  EXPECT_EQ(ocos::COSPackage::getOwnedDescriptionCount(), 1u);
}

TEST_F(PackageTest, MissingAncestorsAreRegisteredOutermostFirst) {
  ocos::COSPackage* internal = getSysarchPackage();
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->getFullName(), "Dravnik.SystemArchitecture.internal");
  // The package was handed over twice (below its parent, then through
  // addPackage): it is kept once.
  EXPECT_EQ(ocos::COSPackage::getOwnedDescriptionCount(), 3u);
  EXPECT_THAT(package("Dravnik")->getSubPackageNames(), ElementsAre("SystemArchitecture"));
  EXPECT_THAT(package("Dravnik.SystemArchitecture")->getSubPackageNames(), ElementsAre("internal"));
  for (const char* name :
       {"Dravnik", "Dravnik.SystemArchitecture", "Dravnik.SystemArchitecture.internal"}) {
    SCOPED_TRACE(name);
    ocos::COSPackage* p = package(name);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<SysarchInternalPackage*>(p->getInfo()), nullptr);
    EXPECT_THAT(p->getClassNames(),
                ElementsAre("ApplicationManager", "Architecture", "ConnResolver"));
    EXPECT_THAT(p->getFunctionNames(), ElementsAre("deriveSystemArchitecture", "getArchDataModel"));
  }
  EXPECT_EQ(package("SystemArchitecture"), nullptr);
  EXPECT_EQ(package("internal"), nullptr);
}

TEST_F(PackageTest, AnExistingParentIsUsed) {
  auto* parent = new SysarchInternalPackage("Dravnik.SystemArchitecture");
  parent->attachToParent();
  auto* child = new SysarchInternalPackage("Dravnik.SystemArchitecture.internal");
  child->attachToParent();
  EXPECT_EQ(package("Dravnik.SystemArchitecture")->getInfo(), parent);
  EXPECT_EQ(package("Dravnik.SystemArchitecture.internal")->getInfo(), child);
  EXPECT_EQ(ocos::COSPackage::getOwnedDescriptionCount(), 3u);
}

// A retried initialise that made a second description of the package: the
// first stays the package, the second is owned (and freed) all the same.
TEST_F(PackageTest, ASecondDescriptionOfATakenNameIsOwnedButNotUsed) {
  auto* once = new SysarchInternalPackage("Dravnik.SystemArchitecture.internal");
  once->attachToParent();
  ocos::COSPackage::addPackage(once);
  ocos::COSPackage* first = package("Dravnik.SystemArchitecture.internal");
  auto* again = new SysarchInternalPackage("Dravnik.SystemArchitecture.internal");
  again->attachToParent();
  ocos::COSPackage::addPackage(again);
  EXPECT_EQ(package("Dravnik.SystemArchitecture.internal"), first);
  EXPECT_NE(first->getInfo(), again);
  EXPECT_EQ(ocos::COSPackage::getOwnedDescriptionCount(), 4u);
  EXPECT_THAT(package("Dravnik.SystemArchitecture")->getSubPackageNames(), ElementsAre("internal"));
}

// Two packages below the same missing ancestors, attached at once: each
// ancestor is registered by one of them, the other's description of it is
// still owned (and freed) once, and both packages end up below it.
TEST_F(PackageTest, RacingAncestorLookupsLeaveEachDescriptionOwnedOnce) {
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> threads;
    for (const char* leaf : {"left", "right"}) {
      threads.emplace_back([leaf, round] {
        const std::string base = "Race" + std::to_string(round) + ".mid.";
        (new SysarchInternalPackage(base + leaf))->attachToParent();
      });
    }
    for (auto& t : threads) t.join();
    const std::string mid = "Race" + std::to_string(round) + ".mid";
    ASSERT_NE(package(mid), nullptr);
    EXPECT_THAT(package(mid)->getSubPackageNames(),
                ::testing::UnorderedElementsAre("left", "right"));
  }
}

}  // namespace
}  // namespace dk::sysarch
