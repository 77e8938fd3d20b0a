#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kf/zero/element.h"

namespace kf::zero {

// Body of a model: the container of elements created in it. Holds every
// top-level element (one without a container), in creation order.
class ModelImpl : public ElementImpl {
 public:
  const meta::Class& getMetaClass() const override;

  // The top-level elements in the order in which they became top-level: their
  // creation order, except that an element taken out of its owner comes last.
  std::vector<Element> getTopLevelElements() const;
  // Number of live element bodies created in this model.
  std::size_t getElementCount() const noexcept { return elementCount_; }
  // Grows whenever an element of this model changes its name. Callers that
  // cache names stay right as long as it has not changed.
  std::uint64_t getRenameCount() const noexcept { return renames_; }

 private:
  friend class Model;
  friend class ElementImpl;
  friend class OwnerSlot;

  explicit ModelImpl(const Uuid& uuid);
  ~ModelImpl() override;

  void enroll(ElementImpl* e) noexcept;
  void withdraw(ElementImpl* e) noexcept;
  // The model keeps one reference to each top-level element.
  void addTopLevel(ElementImpl* e);
  void dropTopLevel(ElementImpl* e) noexcept;  // passes the reference to the caller

  ElementImpl* allHead_ = nullptr;
  std::size_t elementCount_ = 0;
  std::uint64_t renames_ = 0;
  ElementImpl* topHead_ = nullptr;
  ElementImpl* topTail_ = nullptr;
};

// Counted handle of a model.
class Model : public Element {
 public:
  using Impl = ModelImpl;

  Model() noexcept = default;
  explicit Model(ModelImpl* body) noexcept : Element(body) {}
  // Checked downcast: throws when `e` is an element of another class.
  explicit Model(const Element& e) : Element(requireKind(e.get(), metaClass())) {}

  static Model create(const Uuid& uuid = nilUuid());
  static const meta::Class& metaClass();

  ModelImpl* get() const noexcept { return static_cast<ModelImpl*>(body_); }
  ModelImpl* operator->() const { return &static_cast<ModelImpl&>(checked(metaClass())); }
  ModelImpl& operator*() const { return static_cast<ModelImpl&>(checked(metaClass())); }
};

}  // namespace kf::zero

template <>
struct std::hash<kf::zero::Model> : kf::zero::ElementHash {};
