/*
 * Checks the descriptor record at fixed byte offsets, so a change in the struct's layout fails
 * here even when the host still compiles.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>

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

}  // namespace
