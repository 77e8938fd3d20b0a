#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kf/zero/meta/class.h"
#include "kf/zero/uuid.h"

namespace kf::zero {

class Element;
class Model;
class ModelImpl;
class OwnerSlot;
class CollectionBase;

// Body of a meta-model element, reached through counted handles.
//
// Lifetime: an element lives while a handle, its owner (its container) or its
// model holds it. The model holds every element that has no container (the
// top-level elements), so a valid element lives at least as long as its model.
// When the model goes, its elements are invalidated and their references
// cleared; bodies still held by handles stay readable but are no longer valid.
//
// Ownership: every owning slot (an owning collection or single containment)
// sets the container of what it holds. Adding an element to another owner moves
// it there; taking it out of its owner makes it top-level in its model again.
class ElementImpl {
 public:
  ElementImpl(const ElementImpl&) = delete;
  ElementImpl& operator=(const ElementImpl&) = delete;

  void addRef() const noexcept { ++refCount_; }
  // Deletes the body when the last reference goes.
  void removeRef() const noexcept;
  int getRefCount() const noexcept { return refCount_; }

  // Set while the element can be used: cleared by `destroy` and when its model
  // goes away. Collections ignore elements whose flag is clear.
  bool isValid() const noexcept { return valid_; }

  // The model the element was created in; empty once that model is gone.
  Model getModel() const;
  ModelImpl* getModelImpl() const noexcept { return model_; }

  virtual const meta::Class& getMetaClass() const = 0;
  bool isA(const meta::Class& type) const { return getMetaClass().isA(type); }

  const std::wstring& getName() const noexcept { return name_; }
  // Keeps every name-keyed map that holds the element in order.
  void setName(const std::wstring& name);

  const Uuid& getUuid() const noexcept { return uuid_; }

  // The owner, or an empty handle for a top-level element.
  Element getContainer() const;
  ElementImpl* getContainerImpl() const noexcept { return container_; }
  // The owning slot that holds this element, or null.
  const OwnerSlot* getContainingSlot() const noexcept { return slot_; }

  // True when `other` is this element or lies below it in the ownership tree.
  bool contains(const ElementImpl* other) const noexcept;

  // Takes the element out of its owner and clears the validity flag of the
  // element and of everything it owns. Links to them read as empty afterwards.
  void destroy();

  // Every element held in an owning slot of this element, slot by slot.
  std::vector<ElementImpl*> getOwnedElements() const;
  // True when the element owns no element (an empty catalog, for example).
  bool isEmpty() const { return getOwnedElements().empty(); }

 protected:
  ElementImpl(ModelImpl* model, const Uuid& uuid);
  virtual ~ElementImpl();

 private:
  friend class OwnerSlot;
  friend class ContainmentBase;
  friend class CollectionBase;
  friend class ModelImpl;
  template <class T>
  friend class ElementLink;

  void invalidateTree();
  void clearReferences();
  // The target of non-owning links, made on first use.
  const std::shared_ptr<ElementImpl*>& anchor();
  void addWatcher(CollectionBase* map);
  void removeWatcher(CollectionBase* map);

  mutable int refCount_ = 0;
  bool valid_ = true;
  bool topLevel_ = false;
  ModelImpl* model_;
  Uuid uuid_;
  std::wstring name_;
  ElementImpl* container_ = nullptr;
  OwnerSlot* slot_ = nullptr;
  // Non-owning links hold a weak pointer to this anchor, so that they read as
  // empty once the element is gone or destroyed.
  std::shared_ptr<ElementImpl*> anchor_;
  // The model's lists of all its elements and of its top-level elements run
  // through the elements themselves.
  ElementImpl* allPrev_ = nullptr;
  ElementImpl* allNext_ = nullptr;
  ElementImpl* topPrev_ = nullptr;
  ElementImpl* topNext_ = nullptr;
  // Every slot of this element, in declaration order.
  OwnerSlot* firstSlot_ = nullptr;
  OwnerSlot* lastSlot_ = nullptr;
  // Maps keyed by this element's name; nearly always at most one.
  CollectionBase* watcher_ = nullptr;
  std::vector<CollectionBase*> moreWatchers_;
};

// A place in an element that holds other elements: a collection or a single
// containment. Owning slots keep the container of their elements.
class OwnerSlot {
 public:
  OwnerSlot(const OwnerSlot&) = delete;
  OwnerSlot& operator=(const OwnerSlot&) = delete;

  ElementImpl* getOwner() const noexcept { return owner_; }
  bool isOwning() const noexcept { return owning_; }
  virtual void collectElements(std::vector<ElementImpl*>& out) const = 0;

 protected:
  OwnerSlot(ElementImpl* owner, bool owning);
  virtual ~OwnerSlot();

  // Prepares `e` for storage in this owning slot: refuses ownership cycles,
  // takes `e` out of its previous owner (or off the model's top level) and
  // makes this slot's owner its container. The caller stores `e` afterwards;
  // the reference `e` held where it came from passes to this slot.
  void adopt(ElementImpl* e);
  // Undoes the container of an element just removed from this owning slot and
  // returns it to its model's top level; drops this slot's reference.
  void release(ElementImpl* e);
  // Removes `e` from storage without container bookkeeping and without
  // dropping the reference (the element moves to another owner).
  virtual void take(ElementImpl* e) = 0;
  // Drops every element held, for the owner's destruction or model teardown.
  virtual void clearForTeardown() = 0;

 private:
  friend class ElementImpl;
  friend class ModelImpl;
  ElementImpl* owner_;
  OwnerSlot* nextSlot_ = nullptr;
  bool owning_;
};

// A non-owning reference to one element. Reads as empty once the target is
// gone or destroyed; may point into another model.
template <class T>
class ElementLink {
 public:
  void set(const T& target) {
    if (target.get() == nullptr) {
      anchor_.reset();
    } else {
      anchor_ = target.get()->anchor();
    }
  }
  T get() const {
    auto anchor = anchor_.lock();
    if (!anchor || *anchor == nullptr) return T();
    return T(static_cast<typename T::Impl*>(*anchor));
  }
  ElementImpl* getImpl() const {
    auto anchor = anchor_.lock();
    return anchor ? *anchor : nullptr;
  }
  void reset() { anchor_.reset(); }

 private:
  std::weak_ptr<ElementImpl*> anchor_;
};

// An owning reference to one element (a single containment). Setting a new
// element moves it here and returns the previous one to the model's top level.
class ContainmentBase : public OwnerSlot {
 public:
  ElementImpl* getImpl() const noexcept { return element_; }
  void collectElements(std::vector<ElementImpl*>& out) const override;

 protected:
  ContainmentBase(ElementImpl* owner, const meta::Class& type)
      : OwnerSlot(owner, true), type_(&type) {}
  ~ContainmentBase() override;
  void setImpl(ElementImpl* e);

 private:
  void take(ElementImpl* e) override;
  void clearForTeardown() override;
  const meta::Class* type_;
  ElementImpl* element_ = nullptr;
};

template <class T>
class ContainmentRef : public ContainmentBase {
 public:
  explicit ContainmentRef(ElementImpl* owner) : ContainmentBase(owner, T::metaClass()) {}
  T get() const {
    auto* e = getImpl();
    return e ? T(static_cast<typename T::Impl*>(e)) : T();
  }
  void set(const T& e) { setImpl(e.get()); }
};

}  // namespace kf::zero
