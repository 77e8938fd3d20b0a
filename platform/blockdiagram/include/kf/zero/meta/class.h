#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kf/zero/uuid.h"

namespace kf::zero {
class ElementImpl;
class ModelImpl;
class CollectionBase;
}  // namespace kf::zero

namespace kf::zero::meta {

class Class;

// A 128-bit checksum as four 32-bit words, the form the tool computes.
using Checksum128 = std::array<std::uint32_t, 4>;

// Value of an attribute in the type-neutral form the reader and writer use:
// integers and enumerations as int64, texts as wide text.
using AttrValue = std::variant<std::int64_t, std::wstring, Checksum128>;

// One structural feature of a meta class, with type-erased access so that the
// reader and writer can walk any model without knowing its classes.
struct Feature {
  enum class Kind {
    Attribute,      // a value
    Link,           // a non-owning reference to one element
    Containment,    // an owning reference to one element
    Collection,     // an owning or non-owning collection of elements
    ContainerLink,  // the owner seen from the owned element; derived, not stored
  };

  std::string name;
  Kind kind = Kind::Attribute;
  const Class* type = nullptr;  // element type of links, containments and collections
  bool owning = false;

  std::function<AttrValue(const ElementImpl&)> getAttribute;
  std::function<void(ElementImpl&, const AttrValue&)> setAttribute;
  std::function<ElementImpl*(const ElementImpl&)> getElement;  // Link, Containment
  std::function<void(ElementImpl&, ElementImpl*)> setElement;  // Link, Containment
  std::function<CollectionBase&(ElementImpl&)> collection;     // Collection
};

// Structured types of the framework. The interpreter bindings name a meta class
// by its qualified name; `Class` is the only kind of structured type here.
class StructuredType {
 public:
  class Impl {
   public:
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Dotted name under which the interpreter knows the class, for example
    // "dk.sysarchModel.arch.Component".
    const std::string& getOcosQualifiedName() const { return qualifiedName_; }
    // Last segment of the qualified name.
    std::string getName() const;

   protected:
    explicit Impl(std::string qualifiedName) : qualifiedName_(std::move(qualifiedName)) {}
    ~Impl() = default;

   private:
    std::string qualifiedName_;
  };

  explicit StructuredType(const Impl* impl) : impl_(impl) {}
  const Impl* operator->() const { return impl_; }
  const Impl* get() const { return impl_; }

 private:
  const Impl* impl_;
};

class Class : public StructuredType::Impl {
 public:
  using Factory = ElementImpl* (*)(ModelImpl& model, const Uuid& uuid);

  // Registers the class under its qualified name; a second class of the same
  // name is a programming error and throws.
  Class(std::string qualifiedName, const Class* superClass, Factory factory);
  ~Class();

  const Class* getSuperClass() const { return superClass_; }
  // True for this class and every class derived from it.
  bool isA(const Class& other) const;
  bool isInstantiable() const { return factory_ != nullptr; }
  // A new element body of this class in the model (reference count zero).
  ElementImpl* instantiate(ModelImpl& model, const Uuid& uuid) const;

  void addFeature(Feature feature);
  const std::vector<Feature>& getOwnFeatures() const { return features_; }
  // Features of the super classes first, then this class's own.
  std::vector<const Feature*> getAllFeatures() const;
  const Feature* findFeature(std::string_view name) const;

  // The class registered under a qualified name, or null.
  static const Class* find(std::string_view qualifiedName);

 private:
  const Class* superClass_;
  Factory factory_;
  std::vector<Feature> features_;
};

}  // namespace kf::zero::meta
