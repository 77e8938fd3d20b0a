/*
 * Publishes the meta-model to the interpreter as packages, classes and properties. Packages are
 * registered at load, while a class description is built when attemptToLoadClass is asked for it
 * by name. The property of a feature carries that feature in its InvokerData, and featureGetter
 * uses it to read the native element behind the interpreter object. Elements handed out are bound
 * through BindingRegistry, and a binding holds one reference to its element from announceElement
 * until ElementClassInfo::release.
 */
#include "kf/zero/ocos_binding.h"

#include <cstring>
#include <string>
#include <vector>

#include "kf/zero/collection_base.h"
#include "kf/zero/element_impl.h"
#include "kf/zero/meta/class.h"
#include "ocos/cos_array_access.h"
#include "ocos/cos_interface.h"
#include "ocos/cos_package.h"
#include "ocos/factory/handle_class_info.h"

namespace kf::zero {
namespace {

using ocos::COSInterface;
using ocos::COSNameID;
using ocos::factory::Client;
using ocos::factory::InvokerData;
using ocos::factory::basic::BindingRegistry;

// A package of the meta-model; its classes are made when first asked for.
class MetaPackage : public ocos::COSPackageInfo {
 public:
  MetaPackage(std::string name, std::string fullName)
      : name_(std::move(name)), fullName_(std::move(fullName)) {}
  const char* getName() const override { return name_.c_str(); }
  ocos::COSClassInfo* attemptToLoadClass(const char* name) override;

 private:
  std::string name_;
  std::string fullName_;
};

// The element, or the class factory's error for a released or foreign object.
ElementImpl& selfOf(const qxArray* self, const meta::Class& type) {
  COSInterface* o = omGetArrayElement(self);
  void* native =
      o == nullptr ? nullptr : o->getNativeObject(COSNameID(type.getOcosQualifiedName()));
  // A null array element arrives here as a null pointer, so the error has to be raised before the
  // dereference below.
  ocos::factory::impl::validateSelfPointer(native);
  return *static_cast<ElementImpl*>(native);
}

// One element in a new array under its most derived class; an empty array of
// `declared` for none.
qxArray* announceElement(ElementImpl* e, const meta::Class& declared) {
  bool created = false;
  const meta::Class& type = e == nullptr ? declared : e->getMetaClass();
  qxArray* out = BindingRegistry::announce(e, COSNameID(type.getOcosQualifiedName()), created);
  // Only a new binding takes a reference. Announcing an element that is already bound leaves the
  // count alone, which matches release, where one reference goes when the binding is removed.
  if (created && e != nullptr) e->addRef();
  return out;
}

struct FeatureBinding {
  const meta::Class* owner;
  const meta::Feature* feature;
};

qxArray* nameGetter(const InvokerData& data, Client&, const qxArray* self) {
  return matrix::create_ustring(selfOf(self, *data.get<const meta::Class*>()).getName()).release();
}

qxArray* featureGetter(const InvokerData& data, Client&, const qxArray* self) {
  const FeatureBinding& b = data.get<FeatureBinding>();
  ElementImpl& body = selfOf(self, *b.owner);
  const meta::Feature& f = *b.feature;
  switch (f.kind) {
    case meta::Feature::Kind::Attribute: {
      meta::AttrValue v = f.getAttribute(body);
      if (auto* i = std::get_if<std::int64_t>(&v)) {
        // Numbers are handed over as doubles, so integers are exact up to 2^53; 9007199254740993
        // would arrive as 9007199254740992.
        return matrix::create(static_cast<double>(*i)).release();
      }
      if (auto* t = std::get_if<std::wstring>(&v)) return matrix::create_ustring(*t).release();
      const auto& words = std::get<meta::Checksum128>(v);
      return qxArray::makeReal(std::vector<double>(words.begin(), words.end())).release();
    }
    case meta::Feature::Kind::Link:
    case meta::Feature::Kind::Containment:
      return announceElement(f.getElement(body), *f.type);
    case meta::Feature::Kind::ContainerLink:
      return announceElement(body.getContainerImpl(), *f.type);
    case meta::Feature::Kind::Collection: {
      std::vector<ElementImpl*> items;
      f.collection(body).collectElements(items);
      std::vector<std::shared_ptr<COSInterface>> objects;
      for (ElementImpl* e : items) {
        // Each element is announced in an array of its own to get at its bound object, which the
        // result then shares; the temporary array is freed at the end of the pass. An empty
        // collection gives an empty array of the declared class.
        std::unique_ptr<qxArray> one(announceElement(e, *f.type));
        objects.push_back(one->getObjects().front());
      }
      return qxArray::makeObjects(f.type->getOcosQualifiedName(), std::move(objects)).release();
    }
  }
  return nullptr;
}

std::string typeName(const meta::Feature& f) {
  if (f.kind != meta::Feature::Kind::Attribute) return f.type->getOcosQualifiedName();
  return "double";
}

class ElementClassInfo : public ocos::factory::OcosFactoryClassInfo {
 public:
  explicit ElementClassInfo(const meta::Class& type)
      : OcosFactoryClassInfo(type.getName(), type.getOcosQualifiedName()), type_(type) {}

  std::vector<std::string> getSuperClassNames() const override {
    std::vector<std::string> names;
    // The whole chain is listed, nearest superclass first, not just the direct one.
    for (const meta::Class* c = type_.getSuperClass(); c != nullptr; c = c->getSuperClass()) {
      names.push_back(c->getOcosQualifiedName());
    }
    return names;
  }

  void defineMembers(ocos::factory::ClassDefiner& definer) override {
    // &type_ has the type const meta::Class*, which is exactly what nameGetter asks InvokerData
    // for; the two must change together.
    definer.addProperty(
        ocos::factory::impl::PropertyImpl("Name", "char", nameGetter, InvokerData(&type_)));
    // Inherited features are included and bound to this class rather than to the one that declares
    // them, so selfOf checks for type_.
    for (const meta::Feature* f : type_.getAllFeatures()) {
      definer.addProperty(ocos::factory::impl::PropertyImpl(
          f->name, typeName(*f), featureGetter, InvokerData(FeatureBinding{&type_, f})));
    }
  }

  // Drops the reference the interpreter object held.
  void release(COSInterface& object) override {
    void* native = object.getBoundNative();
    // The reference goes only when the registry reports that it removed the binding, the
    // counterpart of the addRef for a new one.
    if (BindingRegistry::remove(native)) static_cast<ElementImpl*>(native)->removeRef();
  }

 private:
  const meta::Class& type_;
};

ocos::COSClassInfo* MetaPackage::attemptToLoadClass(const char* name) {
  // Package kf.zero and name Model look up kf.zero.Model; null means that no such class is
  // registered at this moment.
  const meta::Class* type = meta::Class::find(fullName_ + "." + name);
  return type == nullptr ? nullptr : new ElementClassInfo(*type);
}

// The package of `fullName`, adding it (and its missing ancestors) first.
ocos::COSPackage* ensurePackage(const std::string& fullName) {
  if (auto* p = ocos::COSPackage::getPackage(COSNameID(fullName))) return p;
  const auto dot = fullName.rfind('.');
  if (dot == std::string::npos) {
    ocos::COSPackage::addPackage(new MetaPackage(fullName, fullName));
  } else {
    // For dk.sysarchModel.arch the recursion adds dk, then sysarchModel, then arch;
    // dk.sysarchModel.design afterwards finds its parent and adds just itself.
    ensurePackage(fullName.substr(0, dot))
        ->addSubPackage(new MetaPackage(fullName.substr(dot + 1), fullName));
  }
  return ocos::COSPackage::getPackage(COSNameID(fullName));
}

// Runs at load. No meta class needs to exist yet, since the packages look classes up on demand.
[[maybe_unused]] const bool registered = (registerOcosPackages(), true);

}  // namespace

void registerOcosPackages() {
  for (const char* name : {"kf.zero", "dk.sysarchModel.arch", "dk.sysarchModel.design"}) {
    ensurePackage(name);
  }
}

}  // namespace kf::zero
