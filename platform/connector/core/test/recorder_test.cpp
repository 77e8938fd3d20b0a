#include "connector/stand_in/recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"

namespace {

namespace rec = connector::stand_in::recorder;
using connector::configuration::ConfigurationImpl;

// This program does not switch recording on: the stand-ins it builds keep no
// record, as in every program that is not a test of the record.
TEST(RecorderTest, RecordsNothingUntilSwitchedOn) {
  EXPECT_FALSE(rec::recording());
  rec::failNextConstruction("connector::configuration::ConfigurationImpl");
  {
    auto unrecorded = std::make_shared<ConfigurationImpl>();
    EXPECT_EQ(rec::identityOf(unrecorded.get()), "object");
    EXPECT_TRUE(rec::liveObjects().empty());
  }
  EXPECT_TRUE(rec::lines().empty());

  rec::clearFailures();
  rec::setRecording(true);
  std::make_shared<ConfigurationImpl>().reset();
  rec::setRecording(false);
  EXPECT_EQ(rec::lines(),
            (std::vector<std::string>{"construct connector::configuration::ConfigurationImpl#1()",
                                      "release connector::configuration::ConfigurationImpl#1"}));
  rec::reset();
}

}  // namespace
