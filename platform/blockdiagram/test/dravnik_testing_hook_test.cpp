/*
 * Exercises a testing hook, a named integer switch that counts its reads and calls a function when
 * its value changes. The tests share one hook and the counters that its callback writes, so the
 * fixture resets them before each test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dravnik/dk_testing_hook.h"

namespace {

int changes = 0;
int lastPrevious = 0;
void onChange(DkTestingHook&, int previous) {
  ++changes;
  lastPrevious = previous;
}

// Constant-initialised, as every hook at namespace scope is meant to be.
constinit DkTestingHook hook("Probe", "A probe switch", "test/probe", "Tests", 2, onChange);

// changes is cleared last, so that a callback set off by the reset is not counted.
class TestingHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hook.reset();
    hook.resetAccessCount();
    changes = 0;
  }
};

TEST_F(TestingHookTest, KeepsItsDescription) {
  EXPECT_STREQ(hook.getName(), "Probe");
  EXPECT_STREQ(hook.getDescription(), "A probe switch");
  EXPECT_STREQ(hook.getSource(), "test/probe");
  EXPECT_STREQ(hook.getGroup(), "Tests");
  EXPECT_EQ(hook.getInitialValue(), 2);
}

TEST_F(TestingHookTest, EveryReadCountsOneAccess) {
  EXPECT_EQ(hook.getValue(), 2);
  EXPECT_TRUE(hook.isOn());
  const int asInt = hook;
  EXPECT_EQ(asInt, 2);
  // One read each from getValue(), isOn() and the conversion to int.
  EXPECT_EQ(hook.getAccessCount(), 3u);
  // Neither the tool's own look nor a change is a read.
  EXPECT_EQ(hook.peekValue(), 2);
  hook.setValue(0);
  EXPECT_EQ(hook.getAccessCount(), 3u);
  EXPECT_FALSE(hook.isOn());
  EXPECT_EQ(hook.getAccessCount(), 4u);
}

TEST_F(TestingHookTest, ReadsFromManyThreadsAreAllCounted) {
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([] {
      for (int i = 0; i < 1000; ++i) (void)hook.isOn();
    });
  }
  for (auto& r : readers) r.join();
  // 4 * 1000 reads; an increment lost between threads would leave fewer.
  EXPECT_EQ(hook.getAccessCount(), 4000u);
}

TEST_F(TestingHookTest, ChangeCallbackSeesOnlyRealChanges) {
  // The hook already holds 2, so the callback stays silent.
  hook.setValue(2);
  EXPECT_EQ(changes, 0);
  hook.setValue(-1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lastPrevious, 2);
  EXPECT_EQ(hook.peekValue(), -1);
}

TEST_F(TestingHookTest, OverrideRestoresTheEarlierValue) {
  {
    DkTestingHookOverride on(hook, 5);
    EXPECT_EQ(hook.peekValue(), 5);
  }
  // Leaving the scope destroys the override, which puts 2 back without counting as a read.
  EXPECT_EQ(hook.peekValue(), 2);
  EXPECT_EQ(hook.getAccessCount(), 0u);
}

}  // namespace
