#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace connector {

// The route of a message: up to kMaxHops provider addresses, the first of
// them the next hop. A value type; copy and move freely.
class Address {
 public:
  static constexpr std::size_t kMaxHops = 8;

  Address() = default;

  // From one to eight texts. More than eight does not compile.
  template <typename... Hops>
  requires(sizeof...(Hops) >= 1 && sizeof...(Hops) <= kMaxHops &&
           (std::constructible_from<std::string, Hops> && ...)) explicit(sizeof...(Hops) == 1)
      Address(Hops&&... hops) {
    hops_.reserve(sizeof...(Hops));
    (hops_.emplace_back(std::forward<Hops>(hops)), ...);
  }

  // Throws std::invalid_argument when given more than eight hops.
  Address(std::initializer_list<std::string> hops);

  // Throws std::invalid_argument when given more than eight hops.
  explicit Address(std::vector<std::string> hops);

  const std::vector<std::string>& hops() const { return hops_; }
  std::size_t size() const { return hops_.size(); }
  bool empty() const { return hops_.empty(); }

  // The next hop. Throws std::out_of_range on an empty address.
  const std::string& front() const;

  // Removes the next hop and returns it; the object keeps the rest.
  // Throws std::out_of_range on an empty address.
  std::string pop();

  // The address without its next hop (empty for an empty address).
  Address rest() const;

  // "a -> b -> c", for error texts and logs.
  std::string toString() const;

  friend bool operator==(const Address&, const Address&) = default;

 private:
  std::vector<std::string> hops_;
};

}  // namespace connector
