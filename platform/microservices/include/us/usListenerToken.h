// The handle AddServiceListener returns; RemoveListener takes it back.
#pragma once

#include <cstdint>
#include <utility>

namespace us {

class BundleContext;

class ListenerToken {
 public:
  ListenerToken() = default;
  ListenerToken(const ListenerToken&) = delete;
  ListenerToken& operator=(const ListenerToken&) = delete;
  // A defaulted move would copy the integer and leave two tokens with one id; zeroing the source
  // makes it false.
  ListenerToken(ListenerToken&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  ListenerToken& operator=(ListenerToken&& other) noexcept {
    // The old id is overwritten without removing its listener. Self-move keeps the id, since the
    // exchanged value is stored back.
    id_ = std::exchange(other.id_, 0);
    return *this;
  }

  explicit operator bool() const { return id_ != 0; }
  std::uint64_t Id() const { return id_; }

 private:
  friend class BundleContext;
  explicit ListenerToken(std::uint64_t id) : id_(id) {}
  std::uint64_t id_ = 0;
};

}  // namespace us
