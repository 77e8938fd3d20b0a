/*
 * Exercises the counting of users in a service constructor without a framework. Constants stand in
 * for looked-up services, and a scripted lifecycle logs each hook and can be told to fail, so the
 * tests can follow one provider from the first construct to the last destroy. A null context is
 * enough throughout, because neither the constants nor the scripted hooks use it.
 */
#include "connector/us_common/service_constructor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connector/us_common/no_op_lifecycle.h"
#include "connector/us_common/value.h"

namespace connector::us_common {
namespace {

// A provider that remembers what it was built from.
struct Named {
  Named(std::string name, int number) : name(std::move(name)), number(number) {}
  std::string name;
  int number;
};

// Records its hooks and fails the ones it is told to.
struct ScriptedLifecycle {
  // The log and both failure counters are shared pointers, so copies of the lifecycle use the same
  // ones. The test can therefore steer and read the copy inside the constructor through its own
  // object.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<int> failCreates = std::make_shared<int>(0);
  std::shared_ptr<int> failDestroys = std::make_shared<int>(0);

  void onCreate(us::BundleContext*, const std::shared_ptr<Named>& provider) {
    // Logged before the possible throw, so a refused call appears in the log as well.
    calls->push_back("create " + provider->name);
    if (*failCreates > 0) {
      // Counts down, so a value of 1 fails one call and lets the next through.
      --*failCreates;
      throw std::runtime_error("create refused");
    }
  }
  void onDestroy(us::BundleContext*, const std::shared_ptr<Named>& provider) {
    calls->push_back("destroy " + provider->name);
    if (*failDestroys > 0) {
      --*failDestroys;
      throw std::runtime_error("destroy refused");
    }
  }
};

using Constructor = ServiceConstructor<Named, ScriptedLifecycle, Value<std::string>, Value<int>>;

class ServiceConstructorTest : public ::testing::Test {
 protected:
  ScriptedLifecycle lifecycle;
  // Declared after lifecycle, which must exist when it is passed in here.
  Constructor constructor{Value<std::string>("gate"), Value<int>(7), lifecycle};
};

TEST_F(ServiceConstructorTest, UsersShareOneProviderBuiltFromTheArgumentsInOrder) {
  std::shared_ptr<Named> first = constructor.construct(nullptr);
  std::shared_ptr<Named> second = constructor.construct(nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->name, "gate");
  EXPECT_EQ(first->number, 7);
  EXPECT_EQ(constructor.users(), 2);
  EXPECT_EQ(*lifecycle.calls, std::vector<std::string>{"create gate"});
}

TEST_F(ServiceConstructorTest, LastDestroyReleasesAndTheNextConstructBuildsAfresh) {
  // Held weakly, so that expired tells whether the constructor itself has let go.
  std::weak_ptr<Named> first = constructor.construct(nullptr);
  // The result is dropped, yet it counts as a second user: users are counted by calls, not by
  // pointers held. The first destroy therefore goes from 2 to 1 and keeps the provider.
  constructor.construct(nullptr);
  constructor.destroy(nullptr);
  EXPECT_FALSE(first.expired());
  constructor.destroy(nullptr);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(constructor.users(), 0);

  std::shared_ptr<Named> again = constructor.construct(nullptr);
  EXPECT_TRUE(again);
  EXPECT_EQ(*lifecycle.calls,
            (std::vector<std::string>{"create gate", "destroy gate", "create gate"}));
}

// Left as it was, a failed construction would keep its count, so every later
// user would be handed the half-built provider without a new attempt.
TEST_F(ServiceConstructorTest, FailedConstructionGivesBackItsCountAndItsProvider) {
  *lifecycle.failCreates = 1;
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the text and throws again, so that EXPECT_THROW can check the
          // type.
          constructor.construct(nullptr);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "create refused");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(constructor.users(), 0);

  std::shared_ptr<Named> built = constructor.construct(nullptr);
  ASSERT_TRUE(built);
  EXPECT_EQ(constructor.users(), 1);
  // Two creates with no destroy between them: onDestroy is not called for a provider whose
  // onCreate failed.
  EXPECT_EQ(*lifecycle.calls, (std::vector<std::string>{"create gate", "create gate"}));
}

// Left as it was, a failing onDestroy would keep the provider alive in the
// constructor after its last user had gone.
TEST_F(ServiceConstructorTest, FailedDestructionStillDropsTheProviderThenPassesTheErrorOn) {
  std::weak_ptr<Named> built = constructor.construct(nullptr);
  *lifecycle.failDestroys = 1;
  // The hook throws while the last user leaves. The checks below show that the provider and the
  // count are gone all the same.
  EXPECT_THROW(constructor.destroy(nullptr), std::runtime_error);
  EXPECT_TRUE(built.expired());
  EXPECT_EQ(constructor.users(), 0);
  std::shared_ptr<Named> again = constructor.construct(nullptr);
  EXPECT_NE(again, nullptr);
}

TEST_F(ServiceConstructorTest, DestroyWithoutUsersChangesNothing) {
  // With the count at 0, destroy must neither go negative nor call onDestroy.
  constructor.destroy(nullptr);
  EXPECT_EQ(constructor.users(), 0);
  EXPECT_TRUE(lifecycle.calls->empty());
}

}  // namespace
}  // namespace connector::us_common
