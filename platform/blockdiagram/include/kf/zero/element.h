#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "kf/zero/element_impl.h"
#include "kf/zero/exception.h"

namespace kf::zero {

// Counted handle of an element body. A handle may be empty; dereferencing an
// empty handle (`->` or `*`) throws `kf::zero::Exception` naming the class.
// Handles compare and hash by the body they point to.
class Element {
 public:
  using Impl = ElementImpl;

  Element() noexcept = default;
  // Takes a new reference to `body` (which may be null).
  explicit Element(ElementImpl* body) noexcept : body_(body) {
    if (body_) body_->addRef();
  }
  Element(const Element& other) noexcept : Element(other.body_) {}
  Element(Element&& other) noexcept : body_(other.body_) { other.body_ = nullptr; }
  Element& operator=(const Element& other) noexcept {
    Element(other).swap(*this);
    return *this;
  }
  Element& operator=(Element&& other) noexcept {
    Element(std::move(other)).swap(*this);
    return *this;
  }
  ~Element() {
    if (body_) body_->removeRef();
  }

  void swap(Element& other) noexcept { std::swap(body_, other.body_); }
  void reset() noexcept { Element().swap(*this); }

  ElementImpl* get() const noexcept { return body_; }
  ElementImpl* operator->() const { return &checked(metaClass()); }
  ElementImpl& operator*() const { return checked(metaClass()); }

  bool isNull() const noexcept { return body_ == nullptr; }
  explicit operator bool() const noexcept { return body_ != nullptr; }
  // Not empty and the element's validity flag is set.
  bool isValid() const noexcept { return body_ != nullptr && body_->isValid(); }

  static const meta::Class& metaClass();

  friend bool operator==(const Element& a, const Element& b) noexcept { return a.body_ == b.body_; }

 protected:
  // The body, or the framework's error naming `type` when the handle is empty.
  ElementImpl& checked(const meta::Class& type) const {
    if (!body_) throwEmpty(type);
    return *body_;
  }
  [[noreturn]] static void throwEmpty(const meta::Class& type);
  // Throws unless `body` is null or of class `type`; used by checked downcasts.
  static ElementImpl* requireKind(ElementImpl* body, const meta::Class& type);

  ElementImpl* body_ = nullptr;
};

// The handle of `e`'s body as a `T`, or an empty handle when `e` is empty or
// its element is not a `T`.
template <class T>
T dynamicCast(const Element& e) {
  if (!e.get() || !e.get()->isA(T::metaClass())) return T();
  return T(static_cast<typename T::Impl*>(e.get()));
}

struct ElementHash {
  std::size_t operator()(const Element& e) const noexcept {
    return std::hash<const void*>()(e.get());
  }
};

}  // namespace kf::zero

template <>
struct std::hash<kf::zero::Element> : kf::zero::ElementHash {};
