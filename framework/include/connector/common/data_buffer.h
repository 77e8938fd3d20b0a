#pragma once

// DataBuffer, the growable byte block in which message bodies, stream chunks
// and frame payloads travel. Its three public fields are part of a layout that
// other libraries share, so their order and meaning are fixed. Not
// synchronised: one owner at a time. A failed allocation throws
// std::runtime_error "Out of memory!" and leaves the buffer as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "connector/detail/visibility.h"

namespace connector::common {

class CONNECTOR_VISIBLE DataBuffer {
 public:
  DataBuffer() noexcept : data(nullptr), capacity(0), size(0) {}

  DataBuffer(const std::string& text) : DataBuffer() {  // NOLINT(google-explicit-constructor)
    reserve(text.size());
    append(text);
  }

  DataBuffer(const DataBuffer& other) : DataBuffer() {
    // Sized to the bytes in use, not to the other buffer's capacity. If a step here throws, the
    // destructor still runs, because the delegated constructor has already completed.
    reserve(other.size);
    append(other);
  }

  DataBuffer(DataBuffer&& other) noexcept
      : data(other.data), capacity(other.capacity), size(other.size) {
    other.data = nullptr;
    other.capacity = 0;
    other.size = 0;
  }

  // Move assignment to itself leaves the buffer intact.
  DataBuffer& operator=(DataBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data);
      data = other.data;
      capacity = other.capacity;
      size = other.size;
      other.data = nullptr;
      other.capacity = 0;
      other.size = 0;
    }
    return *this;
  }

  DataBuffer& operator=(const DataBuffer&) = delete;

  ~DataBuffer() {
    std::free(data);
    data = nullptr;
    capacity = 0;
    size = 0;
  }

  // Exact reservation; "Out of memory!" leaves block, capacity and size as
  // they were.
  void reserve(std::size_t n) {
    if (capacity >= n && data != nullptr) {
      return;
    }
    if (n == 0) {
      return;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Walloc-size-larger-than="
#endif
    void* block = data != nullptr ? std::realloc(data, n) : std::malloc(n);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The result is tested before data is overwritten: a failed realloc leaves the old block
    // allocated, and it must stay reachable.
    if (block == nullptr) {
      throw std::runtime_error("Out of memory!");
    }
    data = static_cast<unsigned char*>(block);
    capacity = n;
  }

  // Growth rule: the larger of n and twice the capacity. A doubling that
  // cannot be represented is "Out of memory!".
  void ensureCapacity(std::size_t n) {
    if (n > capacity || data == nullptr) {
      if (capacity > std::numeric_limits<std::size_t>::max() / 2) {
        throw std::runtime_error("Out of memory!");
      }
      std::size_t doubled = capacity * 2;
      // With capacity 10, a need of 12 gives 20, while a need of 25 gives exactly 25.
      reserve(n > doubled ? n : doubled);
    }
  }

  unsigned char* getData() {
    // Gives even an empty buffer a block of at least 8 bytes, so the result is not null. The
    // pointer lasts only until the next growth, which may move the block.
    ensureCapacity(8);
    return data;
  }

  void append(const DataBuffer& other) {
    if (other.size == 0 || &other == this) {
      return;
    }
    appendBytes(other.data, other.size);
  }

  // Appending a buffer to itself by rvalue changes nothing.
  void append(DataBuffer&& other) {
    if (&other == this) {
      return;
    }
    // An empty target takes over the other block without copying, dropping its own. Otherwise the
    // bytes are copied and the other buffer keeps its block with size 0.
    if (size == 0) {
      std::free(data);
      data = other.data;
      capacity = other.capacity;
      size = other.size;
      other.data = nullptr;
      other.capacity = 0;
      other.size = 0;
      return;
    }
    if (other.size != 0) {
      appendBytes(other.data, other.size);
    }
    other.size = 0;
  }

  void append(const std::string& text) {
    if (text.empty()) {
      return;
    }
    appendBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }

  // Bytes that lie in this buffer's own block stay valid across the growth.
  void append(const unsigned char* bytes, std::size_t count) {
    if (count == 0) {
      return;
    }
    appendBytes(bytes, count);
  }

  void append(const char* bytes, std::size_t count) {
    append(reinterpret_cast<const unsigned char*>(bytes), count);
  }

  std::string toString() const {
    if (data == nullptr) {
      return "";
    }
    // The explicit length keeps zero bytes inside the data.
    return std::string(reinterpret_cast<const char*>(data), size);
  }

  unsigned char* data;
  std::size_t capacity;
  std::size_t size;

 private:
  void appendBytes(const unsigned char* bytes, std::size_t count) {
    // Without this check size + count could wrap to a small number and the copy would run past the
    // block.
    if (count > std::numeric_limits<std::size_t>::max() - size) {
      throw std::runtime_error("Out of memory!");
    }
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(bytes);
    const bool inside = data != nullptr && at >= begin && at < begin + capacity;
    // Growth may move the block, so a source inside it is remembered as an offset. With size and
    // capacity 4, appending 3 bytes from offset 1 grows the block to 8, copies bytes 1 to 3 to
    // positions 4 to 6 and leaves size 7.
    const std::size_t offset = inside ? static_cast<std::size_t>(at - begin) : 0;
    ensureCapacity(size + count);
    const unsigned char* source = inside ? data + offset : bytes;
    std::memmove(data + size, source, count);
    size += count;
  }
};

}  // namespace connector::common
