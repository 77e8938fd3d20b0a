// Linked into the test programs that read the connector stand-ins' record:
// they run with recording on, every other program with it off.
#include <gtest/gtest.h>

#include "connector/stand_in/recorder.h"

namespace {

class RecordingOn : public ::testing::Environment {
 public:
  void SetUp() override { connector::stand_in::recorder::setRecording(true); }
  void TearDown() override { connector::stand_in::recorder::setRecording(false); }
};

const ::testing::Environment* const kRecordingOn =
    ::testing::AddGlobalTestEnvironment(new RecordingOn);

}  // namespace
