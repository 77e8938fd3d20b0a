/*
 * Tracks a model's elements in two linked lists threaded through the elements themselves, one of
 * all elements and one of the top-level ones. Joining the full list adds no reference, whereas
 * joining the top-level list adds one to the element. The destructor takes both lists apart and
 * gives those references back once the elements are cut loose.
 */
#include "kf/zero/model.h"

namespace kf::zero {

ModelImpl::ModelImpl(const Uuid& uuid) : ElementImpl(nullptr, uuid) {}

ModelImpl::~ModelImpl() {
  // Hold every element while references are cleared, so that no body goes
  // before all of them are detached from this model.
  std::vector<ElementImpl*> all;
  all.reserve(elementCount_);
  for (auto* e = allHead_; e; e = e->allNext_) all.push_back(e);
  std::vector<ElementImpl*> top;
  // Copied now because the next loop nulls the topNext_ links that this walk follows.
  for (auto* e = topHead_; e; e = e->topNext_) top.push_back(e);
  for (auto* e : all) {
    e->addRef();
    e->valid_ = false;
    if (e->anchor_) *e->anchor_ = nullptr;
    e->model_ = nullptr;
    e->allPrev_ = e->allNext_ = e->topPrev_ = e->topNext_ = nullptr;
    e->topLevel_ = false;
  }
  allHead_ = topHead_ = topTail_ = nullptr;
  elementCount_ = 0;
  for (auto* e : all) e->clearReferences();
  // Gives back the reference taken by addTopLevel; the loop after it drops the temporary one taken
  // above.
  for (auto* e : top) e->removeRef();
  for (auto* e : all) e->removeRef();
}

const meta::Class& ModelImpl::getMetaClass() const { return Model::metaClass(); }

std::vector<Element> ModelImpl::getTopLevelElements() const {
  std::vector<Element> out;
  for (auto* e = topHead_; e; e = e->topNext_) out.emplace_back(e);
  return out;
}

void ModelImpl::enroll(ElementImpl* e) noexcept {
  // The element goes in at the head and its allPrev_ is not written, so that must already be null.
  e->allNext_ = allHead_;
  if (allHead_) allHead_->allPrev_ = e;
  allHead_ = e;
  ++elementCount_;
}

void ModelImpl::withdraw(ElementImpl* e) noexcept {
  (e->allPrev_ ? e->allPrev_->allNext_ : allHead_) = e->allNext_;
  if (e->allNext_) e->allNext_->allPrev_ = e->allPrev_;
  e->allPrev_ = e->allNext_ = nullptr;
  --elementCount_;
}

void ModelImpl::addTopLevel(ElementImpl* e) {
  if (e->topLevel_) return;
  e->topLevel_ = true;
  // Appending at the tail keeps the order of insertion, which getTopLevelElements and so the JSON
  // ids follow.
  e->topPrev_ = topTail_;
  e->topNext_ = nullptr;
  (topTail_ ? topTail_->topNext_ : topHead_) = e;
  topTail_ = e;
  e->addRef();
}

void ModelImpl::dropTopLevel(ElementImpl* e) noexcept {
  if (!e->topLevel_) return;
  e->topLevel_ = false;
  (e->topPrev_ ? e->topPrev_->topNext_ : topHead_) = e->topNext_;
  (e->topNext_ ? e->topNext_->topPrev_ : topTail_) = e->topPrev_;
  e->topPrev_ = e->topNext_ = nullptr;
}

Model Model::create(const Uuid& uuid) { return Model(new ModelImpl(uuid)); }

const meta::Class& Model::metaClass() {
  static const meta::Class c("kf.zero.Model", &Element::metaClass(), nullptr);
  return c;
}

}  // namespace kf::zero
