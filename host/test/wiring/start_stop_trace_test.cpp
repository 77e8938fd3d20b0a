// A whole start and stop on the stand-ins, compared line by line with the
// trace written by hand from the wiring tables (test/data/README.md).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "connector/stand_in/recorder.h"
#include "connector_lifecycle.h"
#include "fl/filesystem.h"
#include "host_fixture.h"

namespace quillmere {
namespace {

namespace rec = connector::stand_in::recorder;

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(HostFixture, WholeStartAndStopMatchTheHandWrittenTrace) {
  const std::vector<std::string> expected =
      readLines(std::string(QUILLMERE_TEST_DATA) + "/start_stop_trace.txt");
  ASSERT_EQ(expected.size(), 382u) << "test data missing or cut";

  startConnector();
  stopConnector();
  const std::vector<std::string> actual = rec::lines();

  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
  }
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(rec::liveObjects().empty());
}

}  // namespace
}  // namespace quillmere
