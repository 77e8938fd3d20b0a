#pragma once

// Value<V>, the constructor argument that is a constant: no lookup, nothing to
// release, a copy for every provider built.

#include <utility>

namespace us {
class BundleContext;
}

namespace connector::us_common {

// A constructor argument that is a constant: every provider built with it
// receives a copy of the same value.
template <typename V>
class Value {
 public:
  using value_type = V;

  explicit Value(V value) : value(std::move(value)) {}

  // The context is not used.
  V get(us::BundleContext*) const { return value; }
  // A value holds nothing that would need releasing.
  void release(us::BundleContext*) {}

 private:
  V value;
};

}  // namespace connector::us_common
