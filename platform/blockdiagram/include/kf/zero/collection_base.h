#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kf/zero/element.h"

namespace kf::zero {

// Shared rules of the three collection kinds:
// - adding an empty handle or an element whose validity flag is clear does
//   nothing;
// - a unique collection ignores an element it already holds (owning
//   collections are always unique);
// - an owning collection makes its owner the container of what it holds, moving
//   the element out of its previous owner; adding an owner to a collection below
//   it throws `kf::zero::Exception`;
// - removing an element from an owning collection makes it top-level again.
// Non-owning collections hold a counted reference to each element.
class CollectionBase : public OwnerSlot {
 public:
  enum class Kind { Sequence, Set, Map };

  Kind getKind() const noexcept { return kind_; }
  bool isUnique() const noexcept { return unique_; }
  const meta::Class& getElementType() const noexcept { return *type_; }

  virtual std::size_t size() const noexcept = 0;
  bool isEmpty() const noexcept { return size() == 0; }
  bool empty() const noexcept { return size() == 0; }

  // Type-checked forms for generic code (the JSON reader); throw
  // `kf::zero::Exception` when the element is not of the element type.
  void addImpl(ElementImpl* e);
  bool removeImpl(ElementImpl* e);
  bool containsImpl(const ElementImpl* e) const;
  void clear();

 protected:
  CollectionBase(ElementImpl* owner, bool owning, bool unique, Kind kind, const meta::Class& type);
  ~CollectionBase() override;

  virtual void insertEntry(ElementImpl* e) = 0;
  virtual bool eraseEntry(ElementImpl* e) = 0;  // one occurrence
  virtual bool hasEntry(const ElementImpl* e) const = 0;
  virtual std::vector<ElementImpl*> drainEntries() = 0;
  void clearForTeardown() override;
  // Bookkeeping for an element just erased from storage.
  void drop(ElementImpl* e);
  // True when this owning collection holds `e`.
  bool owns(const ElementImpl* e) const noexcept { return e->getContainingSlot() == this; }

 private:
  friend class ElementImpl;
  // Called around a change of the name of an element held in a map.
  virtual void unfile(ElementImpl* e) {}
  virtual void refile(ElementImpl* e) {}
  void take(ElementImpl* e) override;
  void watch(ElementImpl* e);
  void unwatch(ElementImpl* e);

  const meta::Class* type_;
  bool unique_;
  Kind kind_;
};

// Storage of sequences and sets: insertion order, constant-time membership
// and removal. A removal leaves a hole that the next positional read closes,
// so a run of removals costs no more than one pass over the list.
class ListCollection : public CollectionBase {
 public:
  std::size_t size() const noexcept override { return items_.size() - holes_; }
  ElementImpl* implAt(std::size_t i) const { return items().at(i); }
  void collectElements(std::vector<ElementImpl*>& out) const override;
  const std::vector<ElementImpl*>& items() const noexcept {
    closeHoles();
    return items_;
  }
  // Grows whenever an element leaves the list. Callers that cache what the
  // list holds stay right as long as it has not changed.
  std::uint64_t getRemovalCount() const noexcept { return removals_; }

 protected:
  using CollectionBase::CollectionBase;
  ~ListCollection() override { clearForTeardown(); }

 private:
  void insertEntry(ElementImpl* e) override;
  bool eraseEntry(ElementImpl* e) override;
  bool hasEntry(const ElementImpl* e) const override;
  std::vector<ElementImpl*> drainEntries() override;
  void closeHoles() const noexcept;

  // Where each element stands in items_: its last place, and the earlier ones
  // of an element held more than once (non-unique sequences only).
  struct Places {
    std::size_t last;
    std::vector<std::size_t> earlier;
  };

  // Null entries are the holes that removals left.
  mutable std::vector<ElementImpl*> items_;
  mutable std::size_t holes_ = 0;
  std::uint64_t removals_ = 0;
  mutable std::unordered_map<const ElementImpl*, Places> places_;
};

// Storage of maps: ordered by name; elements of equal names keep the order in
// which they came. Keys are views of the elements' own names.
class MapCollection : public CollectionBase {
 public:
  using Entries = std::multimap<std::wstring_view, ElementImpl*>;

  std::size_t size() const noexcept override { return byName_.size(); }
  void collectElements(std::vector<ElementImpl*>& out) const override;
  // The first element under `key`, or null.
  ElementImpl* findImpl(std::wstring_view key) const;
  // Removes every element under `key`; returns how many there were.
  std::size_t eraseKey(std::wstring_view key);
  const Entries& entries() const noexcept { return byName_; }
  // Grows whenever a name leaves the map (removal, move, rename). Callers that
  // cache which names are taken stay right as long as it has not changed.
  std::uint64_t getRemovalCount() const noexcept { return removals_; }

 protected:
  MapCollection(ElementImpl* owner, bool owning, const meta::Class& type)
      : CollectionBase(owner, owning, true, Kind::Map, type) {}
  ~MapCollection() override { clearForTeardown(); }

 private:
  void insertEntry(ElementImpl* e) override;
  bool eraseEntry(ElementImpl* e) override;
  bool hasEntry(const ElementImpl* e) const override;
  std::vector<ElementImpl*> drainEntries() override;
  void unfile(ElementImpl* e) override;
  void refile(ElementImpl* e) override;
  Entries::const_iterator locate(const ElementImpl* e) const;

  Entries byName_;
  std::uint64_t removals_ = 0;
};

// Iterator yielding typed handles over a collection's storage.
template <class T, class BaseIt, class Project>
class HandleIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T;

  HandleIterator() = default;
  explicit HandleIterator(BaseIt it) : it_(it) {}
  T operator*() const { return T(static_cast<typename T::Impl*>(Project()(*it_))); }
  HandleIterator& operator++() {
    ++it_;
    return *this;
  }
  HandleIterator operator++(int) {
    auto old = *this;
    ++it_;
    return old;
  }
  friend bool operator==(const HandleIterator& a, const HandleIterator& b) {
    return a.it_ == b.it_;
  }

 private:
  BaseIt it_{};
};

struct ProjectList {
  ElementImpl* operator()(ElementImpl* e) const { return e; }
};
struct ProjectMap {
  ElementImpl* operator()(const std::pair<const std::wstring_view, ElementImpl*>& p) const {
    return p.second;
  }
};

}  // namespace kf::zero
