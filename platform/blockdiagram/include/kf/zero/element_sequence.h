#pragma once

#include "kf/zero/collection_base.h"

namespace kf::zero {

// Ordered collection of elements of type T (a handle class). Unique unless
// constructed otherwise; see CollectionBase for the rules.
template <class T>
class ElementSequence : public ListCollection {
 public:
  using iterator = HandleIterator<T, std::vector<ElementImpl*>::const_iterator, ProjectList>;
  using const_iterator = iterator;

  // A free-standing, non-owning collection.
  explicit ElementSequence(bool unique = true)
      : ListCollection(nullptr, false, unique, Kind::Sequence, T::metaClass()) {}
  // A collection of `owner`.
  ElementSequence(ElementImpl* owner, bool owning, bool unique = true)
      : ListCollection(owner, owning, unique || owning, Kind::Sequence, T::metaClass()) {}

  void add(const T& e) { addImpl(e.get()); }
  bool remove(const T& e) { return removeImpl(e.get()); }
  bool contains(const T& e) const { return containsImpl(e.get()); }
  T at(std::size_t i) const { return T(static_cast<typename T::Impl*>(implAt(i))); }
  T operator[](std::size_t i) const { return at(i); }
  iterator begin() const { return iterator(items().begin()); }
  iterator end() const { return iterator(items().end()); }
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }
};

}  // namespace kf::zero
