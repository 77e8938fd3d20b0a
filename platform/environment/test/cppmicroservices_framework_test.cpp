/*
 * Checks that the process hands out one started framework until it is switched off or reset.
 */
#include <gtest/gtest.h>
#include <us/usBundleContext.h>

#include "foundation/cppmicroservices/framework.h"

namespace {

namespace fw = foundation::cppmicroservices;

TEST(ProcessFrameworkTest, SameStartedFrameworkOnEveryCall) {
  auto first = fw::getFramework();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetState(), us::Bundle::STATE_ACTIVE);
  EXPECT_EQ(fw::getFramework(), first);
}

// Switching off only hides the framework, so the same pointer comes back afterwards.
TEST(ProcessFrameworkTest, SwitchedOffGivesEmptyAndBackGivesTheSameOne) {
  auto before = fw::getFramework();
  fw::testing::setFrameworkAvailable(false);
  EXPECT_FALSE(fw::getFramework());
  fw::testing::setFrameworkAvailable(true);
  EXPECT_EQ(fw::getFramework(), before);
}

TEST(ProcessFrameworkTest, ResetStopsTheOldOneAndMakesAFreshOne) {
  auto old = fw::getFramework();
  // Registered in the old framework only, so finding no int service later shows that the fresh one
  // shares no registrations.
  auto registration =
      old->GetBundleContext()->RegisterService(us::MakeInterfaceMap<int>(std::make_shared<int>(7)));
  fw::testing::resetFramework();
  // The pointer in old keeps the stopped framework alive for this check.
  EXPECT_EQ(old->GetState(), us::Bundle::STATE_RESOLVED);
  auto fresh = fw::getFramework();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, old);
  EXPECT_TRUE(fresh->GetBundleContext()->GetServiceReferences("int").empty());
}

}  // namespace
