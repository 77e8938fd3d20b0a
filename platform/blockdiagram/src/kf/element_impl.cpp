/*
 * Manages the life of model elements: reference counts, names, ownership and invalidation. Each
 * element keeps a linked list of its OwnerSlots, and an owned element points back through
 * container_ and slot_. One counted reference stands for its place, either in an owning slot or at
 * the model's top level, and adopt(), release() and destroy() pass it on or drop it. A destroyed
 * element turns invalid at once, but its memory lasts until the last reference goes.
 */
#include "kf/zero/element_impl.h"

#include <algorithm>

#include "kf/zero/collection_base.h"
#include "kf/zero/element.h"
#include "kf/zero/model.h"

namespace kf::zero {

ElementImpl::ElementImpl(ModelImpl* model, const Uuid& uuid) : model_(model), uuid_(uuid) {
  if (model_) {
    model_->enroll(this);
    model_->addTopLevel(this);
  }
}

ElementImpl::~ElementImpl() {
  // Holders of the anchor share this cell and read null from it once the element is gone.
  if (anchor_) *anchor_ = nullptr;
  if (model_) model_->withdraw(this);
}

const std::shared_ptr<ElementImpl*>& ElementImpl::anchor() {
  // An anchor first asked for after destroy() starts out null.
  if (!anchor_) anchor_ = std::make_shared<ElementImpl*>(valid_ ? this : nullptr);
  return anchor_;
}

// The first watcher has a field of its own, and only further ones use the vector. moreWatchers_ is
// therefore empty whenever watcher_ is null, which removeWatcher keeps true by moving one up.
void ElementImpl::addWatcher(CollectionBase* map) {
  if (!watcher_) {
    watcher_ = map;
  } else {
    moreWatchers_.push_back(map);
  }
}

void ElementImpl::removeWatcher(CollectionBase* map) {
  if (watcher_ == map) {
    if (moreWatchers_.empty()) {
      watcher_ = nullptr;
    } else {
      watcher_ = moreWatchers_.back();
      moreWatchers_.pop_back();
    }
    return;
  }
  auto it = std::find(moreWatchers_.begin(), moreWatchers_.end(), map);
  if (it != moreWatchers_.end()) moreWatchers_.erase(it);
}

void ElementImpl::removeRef() const noexcept {
  // May delete this object, so callers must not touch it afterwards unless they hold another
  // reference.
  if (--refCount_ == 0) delete this;
}

Model ElementImpl::getModel() const { return Model(model_); }

void ElementImpl::setName(const std::wstring& name) {
  if (name == name_) return;
  // Maps key their entries by views of name_: file them out while it changes.
  std::vector<CollectionBase*> maps;
  if (watcher_) maps.push_back(watcher_);
  maps.insert(maps.end(), moreWatchers_.begin(), moreWatchers_.end());
  for (auto* map : maps) map->unfile(this);
  name_ = name;
  if (model_ != nullptr) ++model_->renames_;
  for (auto* map : maps) map->refile(this);
}

Element ElementImpl::getContainer() const { return Element(container_); }

// Climbs from `other` through its containers. An element contains itself, and null gives false.
bool ElementImpl::contains(const ElementImpl* other) const noexcept {
  for (const ElementImpl* e = other; e; e = e->container_) {
    if (e == this) return true;
  }
  return false;
}

// Lists direct children only, slot by slot.
std::vector<ElementImpl*> ElementImpl::getOwnedElements() const {
  std::vector<ElementImpl*> owned;
  for (auto* slot = firstSlot_; slot; slot = slot->nextSlot_) {
    if (slot->isOwning()) slot->collectElements(owned);
  }
  return owned;
}

void ElementImpl::destroy() {
  if (!valid_) return;
  // Dropping the owner's reference below could delete this object before invalidateTree() runs;
  // the guard keeps it alive until the end.
  Element guard(this);
  if (slot_) {
    slot_->take(this);
    container_ = nullptr;
    slot_ = nullptr;
    removeRef();
  } else if (topLevel_) {
    model_->dropTopLevel(this);
    removeRef();
  }
  invalidateTree();
}

// Marks the whole owned subtree invalid and empties its anchors. Nothing is freed or detached
// here, so the children stay in their slots. It recurses once per ownership level.
void ElementImpl::invalidateTree() {
  valid_ = false;
  if (anchor_) *anchor_ = nullptr;
  for (auto* e : getOwnedElements()) e->invalidateTree();
}

// Non-owning collections count references too, so elements that refer to each other would keep one
// another alive until this lets go.
void ElementImpl::clearReferences() {
  for (auto* slot = firstSlot_; slot; slot = slot->nextSlot_) {
    if (!slot->isOwning()) slot->clearForTeardown();
  }
}

// ---------------------------------------------------------------------------

OwnerSlot::OwnerSlot(ElementImpl* owner, bool owning) : owner_(owner), owning_(owning) {
  if (owning_ && !owner_) throw Exception("an owning collection needs an owner");
  // A collection without an owner is in no slot list.
  if (!owner_) return;
  if (owner_->lastSlot_) {
    owner_->lastSlot_->nextSlot_ = this;
  } else {
    owner_->firstSlot_ = this;
  }
  owner_->lastSlot_ = this;
}

OwnerSlot::~OwnerSlot() {
  if (!owner_) return;
  OwnerSlot* previous = nullptr;
  // The list is singly linked, so the slot before this one has to be found by walking from the
  // start.
  for (auto* s = owner_->firstSlot_; s; previous = s, s = s->nextSlot_) {
    if (s != this) continue;
    (previous ? previous->nextSlot_ : owner_->firstSlot_) = nextSlot_;
    if (owner_->lastSlot_ == this) owner_->lastSlot_ = previous;
    break;
  }
}

void OwnerSlot::adopt(ElementImpl* e) {
  // Tested before anything changes, so a refused element stays where it was.
  if (e->contains(owner_)) {
    throw Exception("ownership cycle: an element of class " +
                    e->getMetaClass().getOcosQualifiedName() +
                    " cannot be owned by itself or by an element it owns");
  }
  // An element coming from another slot or from the top level brings along the reference held
  // there. Only one that had neither place needs a new one.
  if (e->slot_) {
    e->slot_->take(e);
  } else if (e->topLevel_) {
    e->model_->dropTopLevel(e);
  } else {
    e->addRef();
  }
  e->container_ = owner_;
  e->slot_ = this;
}

void OwnerSlot::release(ElementImpl* e) {
  e->container_ = nullptr;
  e->slot_ = nullptr;
  // Goes before removeRef(), so that a valid element is held by the model when this slot's
  // reference ends. An invalid one is not listed again.
  if (e->valid_ && e->model_) e->model_->addTopLevel(e);
  e->removeRef();
}

// ---------------------------------------------------------------------------

void ContainmentBase::collectElements(std::vector<ElementImpl*>& out) const {
  if (element_) out.push_back(element_);
}

ContainmentBase::~ContainmentBase() { clearForTeardown(); }

// Null empties the slot, while an invalid element leaves the present one in place.
void ContainmentBase::setImpl(ElementImpl* e) {
  if (e == element_) return;
  if (e && !e->isValid()) return;
  if (e && !e->isA(*type_)) {
    throw Exception("element of class " + e->getMetaClass().getOcosQualifiedName() +
                    " cannot be held where " + type_->getOcosQualifiedName() + " is expected");
  }
  ElementImpl* old = element_;
  // adopt() may throw, so the old element is released only after the new one is in.
  if (e) {
    adopt(e);
    // adopt may have taken `old` away already if `e` was an ancestor; it throws
    // then, so `old` is still ours here.
  }
  element_ = e;
  if (old) release(old);
}

// The reference passes to the caller, as in CollectionBase::take.
void ContainmentBase::take(ElementImpl* e) {
  if (element_ == e) element_ = nullptr;
}

void ContainmentBase::clearForTeardown() {
  ElementImpl* e = element_;
  element_ = nullptr;
  if (e) {
    e->container_ = nullptr;
    e->slot_ = nullptr;
    e->removeRef();
  }
}

// ---------------------------------------------------------------------------

const meta::Class& Element::metaClass() {
  static const meta::Class c("kf.zero.Element", nullptr, nullptr);
  return c;
}

void Element::throwEmpty(const meta::Class& type) {
  throw Exception("empty handle of class " + type.getOcosQualifiedName() + " dereferenced");
}

// Null passes, so an empty handle fits every class.
ElementImpl* Element::requireKind(ElementImpl* body, const meta::Class& type) {
  if (body && !body->isA(type)) {
    throw Exception("element of class " + body->getMetaClass().getOcosQualifiedName() +
                    " is not a " + type.getOcosQualifiedName());
  }
  return body;
}

}  // namespace kf::zero
