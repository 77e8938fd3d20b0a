#include "ostrel/diagnostic_logger.h"

#include <gtest/gtest.h>

namespace fl::log {
namespace {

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
  logger.log(0x108, "kept too");
  ASSERT_EQ(sink_.records().size(), 2u);
  EXPECT_EQ(sink_.records()[0].channel, "test::channel");
  EXPECT_EQ(sink_.records()[0].level, 0x100u);
  EXPECT_EQ(sink_.messages("test::channel"), (std::vector<std::string>{"kept", "kept too"}));
}

TEST_F(DiagnosticLoggerTest, MaskSetBeforeTheLoggerExistsApplies) {
  set_level_mask("test::late", 0);
  diagnostic_logger logger("test::late");
  logger.log(8, "dropped");
  EXPECT_TRUE(sink_.records().empty());
  reset_level_masks();
  logger.log(8, "kept");
  EXPECT_EQ(sink_.messages("test::late"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace fl::log
