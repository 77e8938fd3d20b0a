#pragma once

#include "kf/zero/collection_base.h"

namespace kf::zero {

// Collection of distinct elements of type T whose order carries no meaning
// (iteration gives insertion order, which callers must not rely on).
template <class T>
class UnorderedElementSet : public ListCollection {
 public:
  using iterator = HandleIterator<T, std::vector<ElementImpl*>::const_iterator, ProjectList>;
  using const_iterator = iterator;

  // A free-standing, non-owning set.
  UnorderedElementSet() : ListCollection(nullptr, false, true, Kind::Set, T::metaClass()) {}
  UnorderedElementSet(ElementImpl* owner, bool owning)
      : ListCollection(owner, owning, true, Kind::Set, T::metaClass()) {}

  void add(const T& e) { addImpl(e.get()); }
  // Same as add; the name of the set operation.
  void insert(const T& e) { addImpl(e.get()); }
  bool remove(const T& e) { return removeImpl(e.get()); }
  bool erase(const T& e) { return removeImpl(e.get()); }
  bool contains(const T& e) const { return containsImpl(e.get()); }
  iterator begin() const { return iterator(items().begin()); }
  iterator end() const { return iterator(items().end()); }
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }
};

}  // namespace kf::zero
