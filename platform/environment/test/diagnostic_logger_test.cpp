/*
 * Checks how channel masks filter records by level bits, and that a sink can be removed while
 * another thread is logging.
 */
#include "ostrel/diagnostic_logger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace fl::log {
namespace {

// Masks outlive a single logger, so they are reset after each test to keep one test from affecting
// the next.
class DiagnosticLoggerTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_level_masks(); }
  capturing_sink sink_;
};

TEST_F(DiagnosticLoggerTest, WritesOnlyRecordsWhoseBitIsInTheChannelMask) {
  diagnostic_logger logger("test::channel");
  set_level_mask("test::channel", 0x100);
  logger.log(8, "dropped");
  logger.log(0x100, "kept");
  // 0x108 combines 0x100 and 8; one bit shared with the mask is enough.
  logger.log(0x108, "kept too");
  ASSERT_EQ(sink_.records().size(), 2u);
  EXPECT_EQ(sink_.records()[0].channel, "test::channel");
  EXPECT_EQ(sink_.records()[0].level, 0x100u);
  EXPECT_EQ(sink_.messages("test::channel"), (std::vector<std::string>{"kept", "kept too"}));
}

TEST_F(DiagnosticLoggerTest, MaskSetBeforeTheLoggerExistsApplies) {
  // A mask of zero shares no bit with any level, so everything is dropped until the reset.
  set_level_mask("test::late", 0);
  diagnostic_logger logger("test::late");
  logger.log(8, "dropped");
  EXPECT_TRUE(sink_.records().empty());
  reset_level_masks();
  logger.log(8, "kept");
  EXPECT_EQ(sink_.messages("test::late"), std::vector<std::string>{"kept"});
}

TEST(DiagnosticLoggerSinkTest, RemovedSinkIsNeverCalledAfterRemovalReturns) {
  diagnostic_logger logger("test::removal");
  std::atomic<int> quietCalls{0};
  // Stays in place throughout the race, and its first call proves that the writer is running
  // before the loop begins.
  const std::uint64_t quiet = add_sink([&](const diagnostic_record&) { ++quietCalls; });
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) logger.log(8, "racing");
  });
  while (quietCalls == 0) std::this_thread::yield();
  std::atomic<int> lateCalls{0};
  for (int i = 0; i < 3000; ++i) {
    // The sink holds its own share of the flag, so even a late call could read it after this round
    // has ended.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t id = add_sink([removed, &lateCalls](const diagnostic_record&) {
      if (*removed) ++lateCalls;
    });
    remove_sink(id);
    *removed = true;
  }
  stop = true;
  // Joining first ensures that no logging is under way when the count is read.
  writer.join();
  remove_sink(quiet);
  EXPECT_EQ(lateCalls, 0);
}

}  // namespace
}  // namespace fl::log
