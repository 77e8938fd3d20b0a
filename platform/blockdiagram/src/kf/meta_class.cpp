/*
 * Keeps the runtime description of element classes: a name, a superclass link, a factory and the
 * features declared at that level. Constructing a Class enters it in a process-wide registry under
 * its qualified name and destroying it takes it out; both hold the registry's mutex, as does the
 * lookup by name. Questions about inheritance are answered by walking the superclass links up to
 * null.
 */
#include "kf/zero/meta/class.h"

#include <map>
#include <mutex>

#include "kf/zero/exception.h"

namespace kf::zero::meta {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, const Class*, std::less<>> byName;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every class at unload
  return *r;
}

}  // namespace

std::string StructuredType::Impl::getName() const {
  // The name kf.zero.Model gives Model; a name without a dot is returned whole.
  auto dot = qualifiedName_.rfind('.');
  return dot == std::string::npos ? qualifiedName_ : qualifiedName_.substr(dot + 1);
}

Class::Class(std::string qualifiedName, const Class* superClass, Factory factory)
    : StructuredType::Impl(std::move(qualifiedName)), superClass_(superClass), factory_(factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A second class with the same name throws here and the first entry stays, as emplace does not
  // overwrite.
  if (!r.byName.emplace(getOcosQualifiedName(), this).second) {
    throw Exception("meta class registered twice: " + getOcosQualifiedName());
  }
}

Class::~Class() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(getOcosQualifiedName());
  if (it != r.byName.end() && it->second == this) r.byName.erase(it);
}

bool Class::isA(const Class& other) const {
  for (const Class* c = this; c; c = c->superClass_) {
    if (c == &other) return true;
  }
  return false;
}

ElementImpl* Class::instantiate(ModelImpl& model, const Uuid& uuid) const {
  // kf.zero.Model, for one, is registered with a null factory, so asking it for an instance
  // throws.
  if (!factory_) throw Exception("meta class cannot be instantiated: " + getOcosQualifiedName());
  return factory_(model, uuid);
}

void Class::addFeature(Feature feature) { features_.push_back(std::move(feature)); }

std::vector<const Feature*> Class::getAllFeatures() const {
  std::vector<const Feature*> all;
  // Inherited features come first, while findFeature starts at the most derived class, so there a
  // redeclared name hides the inherited one.
  if (superClass_) all = superClass_->getAllFeatures();
  for (const auto& f : features_) all.push_back(&f);
  return all;
}

const Feature* Class::findFeature(std::string_view name) const {
  for (const Class* c = this; c; c = c->superClass_) {
    for (const auto& f : c->features_) {
      if (f.name == name) return &f;
    }
  }
  return nullptr;
}

const Class* Class::find(std::string_view qualifiedName) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(qualifiedName);
  return it == r.byName.end() ? nullptr : it->second;
}

}  // namespace kf::zero::meta
