/*
 * Implements element collections in two forms, a list that keeps insertion order and a map by
 * name. CollectionBase decides about validity, class, uniqueness and references, and leaves the
 * storage to insertEntry, eraseEntry, hasEntry and drainEntries. Entries are erased from the
 * storage before drop() gives up their reference, since that may delete the element. Maps also
 * register as watchers of their elements, so that a rename can file them anew.
 */
#include <algorithm>
#include <utility>

#include "kf/zero/collection_base.h"

namespace kf::zero {

// An element has at most one owner, so an owning collection is unique whatever the caller asks
// for.
CollectionBase::CollectionBase(ElementImpl* owner, bool owning, bool unique, Kind kind,
                               const meta::Class& type)
    : OwnerSlot(owner, owning), type_(&type), unique_(unique || owning), kind_(kind) {}

// The storage classes empty themselves in their destructors, while their
// storage still exists.
CollectionBase::~CollectionBase() = default;

void CollectionBase::addImpl(ElementImpl* e) {
  // Null and invalid elements are ignored without an error, unlike those of a wrong class.
  if (!e || !e->isValid()) return;
  if (!e->isA(*type_)) {
    throw Exception("element of class " + e->getMetaClass().getOcosQualifiedName() +
                    " cannot be added to a collection of " + type_->getOcosQualifiedName());
  }
  if (unique_ && hasEntry(e)) return;
  // Either branch leaves the collection with one counted reference for the new entry. adopt() may
  // throw, so it runs before the storage changes.
  if (isOwning()) {
    adopt(e);
  } else {
    e->addRef();
  }
  insertEntry(e);
  watch(e);
}

bool CollectionBase::removeImpl(ElementImpl* e) {
  if (!e || !eraseEntry(e)) return false;
  drop(e);
  return true;
}

bool CollectionBase::containsImpl(const ElementImpl* e) const { return e && hasEntry(e); }

void CollectionBase::clear() {
  for (auto* e : drainEntries()) drop(e);
}

void CollectionBase::drop(ElementImpl* e) {
  if (isOwning()) {
    unwatch(e);
    release(e);
  } else {
    if (!hasEntry(e)) unwatch(e);
    e->removeRef();
  }
}

// Called when an owned element moves to another slot or is destroyed. The reference and the
// element's container fields are left to the caller.
void CollectionBase::take(ElementImpl* e) {
  eraseEntry(e);
  unwatch(e);
}

// Unlike clear(), this does not hand owned elements back to the model's top level; it cuts their
// link to the owner and drops the reference.
void CollectionBase::clearForTeardown() {
  for (auto* e : drainEntries()) {
    unwatch(e);
    if (isOwning()) {
      e->container_ = nullptr;
      e->slot_ = nullptr;
    }
    e->removeRef();
  }
}

void CollectionBase::watch(ElementImpl* e) {
  if (kind_ == Kind::Map) e->addWatcher(this);
}

void CollectionBase::unwatch(ElementImpl* e) {
  if (kind_ == Kind::Map) e->removeWatcher(this);
}

// ---------------------------------------------------------------------------

void ListCollection::collectElements(std::vector<ElementImpl*>& out) const {
  for (ElementImpl* e : items_)
    if (e != nullptr) out.push_back(e);
}

// places_ keeps the index of an element's last occurrence and the earlier ones in rising order.
// Adding a, b, a gives a last = 2 and earlier = {0}; erasing a then empties index 2 and sets last
// back to 0.
void ListCollection::insertEntry(ElementImpl* e) {
  const std::size_t place = items_.size();
  items_.push_back(e);
  auto [it, fresh] = places_.try_emplace(e, Places{place, {}});
  if (!fresh) {
    it->second.earlier.push_back(it->second.last);
    it->second.last = place;
  }
}

// Removes the last occurrence, as a sequence holding an element twice
// expects.
bool ListCollection::eraseEntry(ElementImpl* e) {
  if (isOwning() && !owns(e)) return false;
  auto it = places_.find(e);
  if (it == places_.end()) return false;
  Places& places = it->second;
  // Leaves a hole instead of shifting, so the indexes kept in places_ stay right.
  items_[places.last] = nullptr;
  ++holes_;
  ++removals_;
  if (places.earlier.empty()) {
    places_.erase(it);
  } else {
    places.last = places.earlier.back();
    places.earlier.pop_back();
  }
  // Keeps the holes from outgrowing what the list holds.
  if (holes_ > 32 && holes_ > items_.size() / 2) closeHoles();
  return true;
}

bool ListCollection::hasEntry(const ElementImpl* e) const {
  return isOwning() ? owns(e) : places_.count(e) != 0;
}

std::vector<ElementImpl*> ListCollection::drainEntries() {
  // Closed first, so that callers, who dereference each element, get no nulls.
  closeHoles();
  places_.clear();
  ++removals_;
  return std::exchange(items_, {});
}

// Moves entries forward over the holes, keeping their order. From {a, null, b}, b goes from index
// 2 to 1 and its place is rewritten to match. Each live index is recorded exactly once, in last or
// in earlier, so the find below succeeds.
void ListCollection::closeHoles() const noexcept {
  if (holes_ == 0) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    ElementImpl* e = items_[i];
    if (e == nullptr) continue;
    if (kept != i) {
      Places& places = places_.find(e)->second;
      if (places.last == i)
        places.last = kept;
      else
        *std::find(places.earlier.begin(), places.earlier.end(), i) = kept;
    }
    items_[kept++] = e;
  }
  items_.resize(kept);
  holes_ = 0;
}

// ---------------------------------------------------------------------------

void MapCollection::collectElements(std::vector<ElementImpl*>& out) const {
  for (auto& [name, e] : byName_) out.push_back(e);
}

ElementImpl* MapCollection::findImpl(std::wstring_view key) const {
  auto it = byName_.find(key);
  return it == byName_.end() ? nullptr : it->second;
}

std::size_t MapCollection::eraseKey(std::wstring_view key) {
  std::vector<ElementImpl*> gone;
  auto [first, last] = byName_.equal_range(key);
  for (auto it = first; it != last; ++it) gone.push_back(it->second);
  // The keys are views of the elements' names, so the entries must go before drop() can delete an
  // element.
  byName_.erase(first, last);
  if (!gone.empty()) ++removals_;
  for (auto* e : gone) drop(e);
  return gone.size();
}

void MapCollection::insertEntry(ElementImpl* e) { byName_.emplace(e->getName(), e); }

// Searches under the element's present name and then by address, as several elements may share a
// name. It fails if the name changed while the element was filed.
MapCollection::Entries::const_iterator MapCollection::locate(const ElementImpl* e) const {
  auto [first, last] = byName_.equal_range(e->getName());
  for (auto it = first; it != last; ++it) {
    if (it->second == e) return it;
  }
  return byName_.end();
}

bool MapCollection::eraseEntry(ElementImpl* e) {
  if (isOwning() && !owns(e)) return false;
  auto it = locate(e);
  if (it == byName_.end()) return false;
  byName_.erase(it);
  ++removals_;
  return true;
}

bool MapCollection::hasEntry(const ElementImpl* e) const {
  return isOwning() ? owns(e) : locate(e) != byName_.end();
}

std::vector<ElementImpl*> MapCollection::drainEntries() {
  std::vector<ElementImpl*> all;
  collectElements(all);
  byName_.clear();
  ++removals_;
  return all;
}

// Takes the entry out for a rename only. Reference, owner and watcher stay as they are, because
// refile() puts the same element back.
void MapCollection::unfile(ElementImpl* e) {
  auto it = locate(e);
  if (it == byName_.end()) return;
  byName_.erase(it);
  ++removals_;
}

void MapCollection::refile(ElementImpl* e) { byName_.emplace(e->getName(), e); }

}  // namespace kf::zero
