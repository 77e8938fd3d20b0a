#pragma once

#include <string>
#include <type_traits>

#include "kf/zero/collection_base.h"

namespace kf::zero {

// Collection of distinct elements of type T keyed by their name, iterated in
// name order. The key follows the element: renaming an element re-files it,
// and an element that moves to another owner leaves an owning map. Elements of
// equal names are all kept; `find` gives the one that came first.
template <class K, class T>
class ElementMap : public MapCollection {
  static_assert(std::is_same_v<K, std::wstring>, "elements are keyed by their wide-text name");

 public:
  using iterator = HandleIterator<T, MapCollection::Entries::const_iterator, ProjectMap>;
  using const_iterator = iterator;

  // A free-standing, non-owning map.
  ElementMap() : MapCollection(nullptr, false, T::metaClass()) {}
  ElementMap(ElementImpl* owner, bool owning) : MapCollection(owner, owning, T::metaClass()) {}

  void add(const T& e) { addImpl(e.get()); }
  void insert(const T& e) { addImpl(e.get()); }
  bool remove(const T& e) { return removeImpl(e.get()); }
  // Removes every element named `key`; returns how many there were.
  std::size_t erase(const K& key) { return eraseKey(key); }
  bool contains(const T& e) const { return containsImpl(e.get()); }
  bool containsKey(const K& key) const { return findImpl(key) != nullptr; }
  // The element named `key`, or an empty handle.
  T find(const K& key) const {
    auto* e = findImpl(key);
    return e ? T(static_cast<typename T::Impl*>(e)) : T();
  }
  T operator[](const K& key) const { return find(key); }
  iterator begin() const { return iterator(entries().begin()); }
  iterator end() const { return iterator(entries().end()); }
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }
};

}  // namespace kf::zero
