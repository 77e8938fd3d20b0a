// The data buffer.

#include "connector/common/data_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

// A refused allocation must come back as a null pointer under the sanitizers
// too (the "Out of memory!" tests ask for SIZE_MAX/2 bytes).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using connector::common::DataBuffer;

const unsigned char* bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(DataBufferLayout, ThreeFieldsInOrder) {
  static_assert(std::is_standard_layout_v<DataBuffer>);
  static_assert(!std::is_polymorphic_v<DataBuffer>);
  static_assert(sizeof(DataBuffer) == sizeof(void*) + 2 * sizeof(std::size_t));
  EXPECT_EQ(offsetof(DataBuffer, data), 0u);
  EXPECT_EQ(offsetof(DataBuffer, capacity), sizeof(void*));
  EXPECT_EQ(offsetof(DataBuffer, size), sizeof(void*) + sizeof(std::size_t));
  DataBuffer b;
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0u);
  EXPECT_EQ(b.size, 0u);
}

TEST(DataBuffer, GrowthSequence) {
  DataBuffer b;
  b.append(bytes("12345"), 5);
  EXPECT_EQ(b.capacity, 5u);
  EXPECT_EQ(b.size, 5u);
  b.append(bytes("678"), 3);
  EXPECT_EQ(b.capacity, 10u);
  EXPECT_EQ(b.size, 8u);
  b.append(bytes("abcdefghijklmnopqrst"), 20);
  EXPECT_EQ(b.capacity, 28u);
  EXPECT_EQ(b.size, 28u);
  EXPECT_EQ(b.toString(), "12345678abcdefghijklmnopqrst");
}

TEST(DataBuffer, FromStringIsExact) {
  DataBuffer b(std::string("abc"));
  EXPECT_EQ(b.capacity, 3u);
  EXPECT_EQ(b.size, 3u);
  EXPECT_EQ(b.toString(), "abc");
  DataBuffer e(std::string(""));
  EXPECT_EQ(e.data, nullptr);
  EXPECT_EQ(e.capacity, 0u);
}

TEST(DataBuffer, CopyIsSizedExactly) {
  DataBuffer b;
  b.append(bytes("12345"), 5);
  b.append(bytes("678"), 3);
  ASSERT_EQ(b.capacity, 10u);
  DataBuffer c(b);
  EXPECT_EQ(c.capacity, 8u);
  EXPECT_EQ(c.size, 8u);
  EXPECT_EQ(c.toString(), "12345678");
  EXPECT_NE(c.data, b.data);
  DataBuffer empty;
  DataBuffer ce(empty);
  EXPECT_EQ(ce.data, nullptr);
}

TEST(DataBuffer, GetData) {
  DataBuffer b;
  unsigned char* p = b.getData();
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(b.capacity, 8u);
  EXPECT_EQ(b.size, 0u);
  DataBuffer c(std::string("abc"));
  c.getData();
  EXPECT_EQ(c.capacity, 8u);
  EXPECT_EQ(c.toString(), "abc");
}

TEST(DataBuffer, MoveConstructAndAssign) {
  DataBuffer a(std::string("abc"));
  unsigned char* block = a.data;
  DataBuffer b(std::move(a));
  EXPECT_EQ(b.data, block);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0u);
  EXPECT_EQ(a.size, 0u);
  DataBuffer c(std::string("zz"));
  c = std::move(b);
  EXPECT_EQ(c.data, block);
  EXPECT_EQ(c.toString(), "abc");
  EXPECT_EQ(b.data, nullptr);
}

// Mended fault: move assignment to itself destroyed the data.
TEST(DataBuffer, SelfMoveAssignmentKeepsData) {
  DataBuffer a(std::string("keep me"));
  DataBuffer& alias = a;
  a = std::move(alias);
  EXPECT_EQ(a.toString(), "keep me");
  EXPECT_EQ(a.capacity, 7u);
}

TEST(DataBuffer, AppendSelfByConstReferenceChangesNothing) {
  DataBuffer a(std::string("abc"));
  const DataBuffer& self = a;
  a.append(self);
  EXPECT_EQ(a.toString(), "abc");
  EXPECT_EQ(a.capacity, 3u);
}

// Mended fault: rvalue append of a buffer to itself destroyed the data.
TEST(DataBuffer, AppendSelfByRvalueChangesNothing) {
  DataBuffer a(std::string("abc"));
  a.append(std::move(a));
  EXPECT_EQ(a.toString(), "abc");
  EXPECT_EQ(a.capacity, 3u);
  DataBuffer empty;
  empty.append(std::move(empty));
  EXPECT_EQ(empty.data, nullptr);
}

TEST(DataBuffer, AppendRvalueToEmptyMovesTheBlock) {
  DataBuffer src(std::string("payload"));
  unsigned char* block = src.data;
  DataBuffer dst;
  dst.getData();  // dst has its own block but size 0
  dst.append(std::move(src));
  EXPECT_EQ(dst.data, block);
  EXPECT_EQ(dst.capacity, 7u);
  EXPECT_EQ(dst.toString(), "payload");
  EXPECT_EQ(src.data, nullptr);
  EXPECT_EQ(src.capacity, 0u);
  EXPECT_EQ(src.size, 0u);
}

TEST(DataBuffer, AppendRvalueToFilledCopiesAndEmptiesSource) {
  DataBuffer src(std::string("def"));
  unsigned char* block = src.data;
  DataBuffer dst(std::string("abc"));
  dst.append(std::move(src));
  EXPECT_EQ(dst.toString(), "abcdef");
  EXPECT_EQ(dst.capacity, 6u);
  EXPECT_EQ(src.data, block);
  EXPECT_EQ(src.capacity, 3u);
  EXPECT_EQ(src.size, 0u);
}

TEST(DataBuffer, AppendStringAndEmpty) {
  DataBuffer b;
  b.append(std::string(""));
  EXPECT_EQ(b.data, nullptr);
  b.append(bytes("x"), 0);
  EXPECT_EQ(b.data, nullptr);
  DataBuffer other;
  b.append(other);
  EXPECT_EQ(b.data, nullptr);
  b.append(std::string("hello"));
  EXPECT_EQ(b.toString(), "hello");
  EXPECT_EQ(b.capacity, 5u);
}

TEST(DataBuffer, ToStringWithoutStorage) {
  DataBuffer b;
  EXPECT_EQ(b.toString(), "");
}

TEST(DataBuffer, ToStringKeepsEmbeddedZeros) {
  DataBuffer b;
  b.append(bytes("a\0b"), 3);
  EXPECT_EQ(b.toString(), std::string("a\0b", 3));
}

// Mended fault: append(pointer, n) of bytes in the buffer's own block read
// freed memory after the block moved.
TEST(DataBuffer, AppendOwnBytesAcrossGrowth) {
  DataBuffer b(std::string("abcd"));
  ASSERT_EQ(b.capacity, 4u);
  for (int i = 0; i < 6; ++i) {
    b.append(b.data, b.size);  // doubles each time, block moves
  }
  EXPECT_EQ(b.size, 4u * 64u);
  std::string expected;
  for (int i = 0; i < 64; ++i) expected += "abcd";
  EXPECT_EQ(b.toString(), expected);
  b.append(b.data + 1, 2);
  EXPECT_EQ(b.toString().substr(b.size - 2), "bc");
}

TEST(DataBuffer, OutOfMemoryLeavesContents) {
  DataBuffer b(std::string("abc"));
  unsigned char* block = b.data;
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  EXPECT_EQ(errorText([&] { b.reserve(huge); }), "Out of memory!");
  EXPECT_EQ(b.data, block);
  EXPECT_EQ(b.capacity, 3u);
  EXPECT_EQ(b.size, 3u);
  EXPECT_EQ(b.toString(), "abc");
  EXPECT_EQ(errorText([&] { b.ensureCapacity(huge); }), "Out of memory!");
  EXPECT_EQ(b.toString(), "abc");
  DataBuffer empty;
  EXPECT_EQ(errorText([&] { empty.reserve(huge); }), "Out of memory!");
  EXPECT_EQ(empty.data, nullptr);
  EXPECT_EQ(empty.capacity, 0u);
}

// Mended fault: size + n and 2 x capacity can overflow.
TEST(DataBuffer, GrowthOverflowIsOutOfMemory) {
  DataBuffer b(std::string("abc"));
  EXPECT_EQ(errorText([&] { b.append(bytes("x"), std::numeric_limits<std::size_t>::max() - 1); }),
            "Out of memory!");
  EXPECT_EQ(b.toString(), "abc");
  EXPECT_EQ(b.capacity, 3u);
  // 2 x capacity overflowing: fake a huge capacity on a buffer whose size is
  // small (the block is never touched, since the growth fails first).
  DataBuffer c(std::string("xy"));
  unsigned char* block = c.data;
  const std::size_t realCapacity = c.capacity;
  c.capacity = std::numeric_limits<std::size_t>::max() / 2 + 2;
  EXPECT_EQ(errorText([&] { c.ensureCapacity(std::numeric_limits<std::size_t>::max()); }),
            "Out of memory!");
  EXPECT_EQ(c.data, block);
  EXPECT_EQ(c.size, 2u);
  c.capacity = realCapacity;
  EXPECT_EQ(c.toString(), "xy");
}

TEST(DataBuffer, ReserveIsExactAndNeverShrinks) {
  DataBuffer b;
  b.reserve(0);
  EXPECT_EQ(b.data, nullptr);
  b.reserve(100);
  EXPECT_EQ(b.capacity, 100u);
  b.reserve(10);
  EXPECT_EQ(b.capacity, 100u);
  b.ensureCapacity(50);
  EXPECT_EQ(b.capacity, 100u);
  b.ensureCapacity(101);
  EXPECT_EQ(b.capacity, 200u);
}

// Kept so that the asan build catches a leaked block or a mismatched free
// when a buffer made with new is deleted; what it can observe is the buffer's
// content before that.
TEST(DataBuffer, HeapAllocatedDelete) {
  auto* b = new DataBuffer(std::string("x"));
  EXPECT_EQ(b->toString(), "x");
  EXPECT_EQ(b->size, 1u);
  delete b;
}

}  // namespace
