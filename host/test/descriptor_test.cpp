#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "host_under_test.h"

namespace {

template <typename T>
T fieldAt(const void* record, std::size_t offset) {
  T value;
  // Copying the bytes avoids reading through a pointer of the wrong type or alignment.
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

// Read by layout, as the environment reads it, not through the struct.
TEST(DescriptorTest, ReadsByOffsetAsTheEnvironmentDoes) {
  const void* record = host_test::hostTable();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(host_test::hostTable(), record) << "the same record on every call";
  auto functions = fieldAt<const BuiltinFunction*>(record, 0);
  EXPECT_EQ(fieldAt<std::uint32_t>(record, 8), 0x514C4D52u);
  EXPECT_EQ(fieldAt<std::uint32_t>(record, 12), 0u);
  EXPECT_EQ(fieldAt<std::uint64_t>(record, 24), 23u);
  auto stamp = fieldAt<std::uint64_t>(record, 16);
  // The clock is read after the record was obtained, so a stamp in seconds can't exceed it.
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  EXPECT_GT(stamp, 1'600'000'000u);
  EXPECT_LE(stamp, static_cast<std::uint64_t>(now));
  // Entries 0 to 22 are functions; entry 23 is the closing null.
  for (int i = 0; i < 23; ++i) EXPECT_NE(functions[i], nullptr) << "built-in " << i;
  EXPECT_EQ(functions[23], nullptr);
}

// When the file was last written, in whole Unix seconds; 0 when it is not there.
std::uint64_t unixSeconds(const std::string& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_mtim.tv_sec);
}

// The stamp is taken after every other part of the library was compiled and
// before the library was linked, so a rebuild that recompiles any part of it
// stamps it again, with or without a new configuration.
TEST(DescriptorTest, TimeStampIsTakenWhenTheLibraryIsBuilt) {
  const auto stamp = fieldAt<std::uint64_t>(host_test::hostTable(), 16);
  std::uint64_t newestObject = 0;
  std::istringstream objects(QUILLMERE_OBJECT_FILES);
  for (std::string object; std::getline(objects, object, ':');) {
    newestObject = std::max(newestObject, unixSeconds(object));
  }
  ASSERT_GT(newestObject, 0u);
  EXPECT_GE(stamp, newestObject);
  EXPECT_LE(stamp, unixSeconds(QUILLMERE_LIBRARY_FILE));
}

}  // namespace
