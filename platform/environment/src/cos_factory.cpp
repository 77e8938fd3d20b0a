/*
 * Holds the members of a class exposed through the factory and finds them by name. The first
 * lookup runs defineMembers, which hands properties, methods and constructors to a Members
 * collector; later lookups read what was collected. The impl part checks what those definitions
 * carry: a method marked as a member needs a self type, and a call needs an invoker function.
 */
#include <map>

#include "ocos/factory/handle_class_info.h"
#include "ocos/factory/invoker.h"
#include "ocos/factory/members.h"

namespace ocos::factory {
namespace impl {

Signature Invoker::createSignature(std::string resultType, std::string selfType,
                                   std::vector<std::string> argumentTypes) {
  return Signature{std::move(resultType), std::move(selfType), std::move(argumentTypes)};
}

void Invoker::invoke(Client& client, int& nlhs, qxArray* plhs[], int nrhs,
                     const InputValue prhs[]) const {
  // The function takes data_ as its first argument, so one Invoker type can carry different
  // callables. An Invoker without a function is reported here when it is called, not when the
  // method is defined.
  if (function_ == nullptr) throw FactoryError("Member has no invoker");
  function_(data_, client, nlhs, plhs, nrhs, prhs);
}

void validateSelfPointer(const void* self) {
  if (self == nullptr) {
    throw FactoryError("Invalid object: it was released or is not of the method's class");
  }
}

MethodImpl::MethodImpl(std::string name, MethodAttributes attributes, std::string description,
                       Signature signature, Invoker invoker)
    : name_(std::move(name)),
      attributes_(attributes),
      description_(std::move(description)),
      signature_(std::move(signature)),
      invoker_(std::move(invoker)) {
  // ForceMembership is a request and not a lasting attribute: it sets member_ and is then cleared,
  // so the stored attributes no longer contain it. The check reads signature_ because the
  // parameter has been moved from.
  if ((attributes_ & ForceMembership) != 0) {
    if (signature_.selfType.empty()) {
      throw FactoryError("Method " + name_ + " is a member but its signature has no self type");
    }
    member_ = true;
    attributes_ = static_cast<MethodAttributes>(attributes_ & ~ForceMembership);
  }
}

}  // namespace impl

// Receives the definitions through the ClassDefiner interface. The addMethod overloads sort by
// type, so constructors land in their own list and a search by method name does not see them.
struct OcosFactoryClassInfo::Members : ClassDefiner {
  bool defined = false;
  std::vector<impl::PropertyImpl> properties;
  std::vector<impl::MethodImpl> methods;
  std::vector<impl::OcosConstructor> constructors;

  void addProperty(impl::PropertyImpl property) override {
    properties.push_back(std::move(property));
  }
  void addMethod(impl::MethodImpl method) override { methods.push_back(std::move(method)); }
  void addMethod(impl::OcosConstructor constructor) override {
    constructors.push_back(std::move(constructor));
  }
};

OcosFactoryClassInfo::OcosFactoryClassInfo(std::string shortName, std::string description)
    : shortName_(std::move(shortName)),
      description_(std::move(description)),
      members_(std::make_unique<Members>()) {}

// Defaulted here and not in the header, because destroying members_ needs the complete Members
// type, which is defined in this file.
OcosFactoryClassInfo::~OcosFactoryClassInfo() = default;

void OcosFactoryClassInfo::ensureMembers() {
  if (members_->defined) return;
  // Set before the call, so a lookup made from inside defineMembers returns at the check above
  // instead of starting the definition again.
  members_->defined = true;
  try {
    defineMembers(*members_);
  } catch (...) {
    // Drops whatever was added before the exception, along with the defined flag. The next lookup
    // starts from an empty list, so a retry does not leave duplicates.
    members_ = std::make_unique<Members>();
    throw;
  }
}

const impl::MethodImpl* OcosFactoryClassInfo::findMethod(const std::string& name) {
  ensureMembers();
  for (const auto& m : members_->methods) {
    // The first match in order of definition wins, so a second method of the same name is not
    // reached. The pointer refers into the vector and would dangle if a later addition made it
    // grow.
    if (m.getName() == name) return &m;
  }
  return nullptr;
}

const impl::OcosConstructor* OcosFactoryClassInfo::findConstructor() {
  ensureMembers();
  // Returns the first constructor defined; others stay in the list but are not returned.
  return members_->constructors.empty() ? nullptr : &members_->constructors.front();
}

const impl::PropertyImpl* OcosFactoryClassInfo::findProperty(const std::string& name) {
  ensureMembers();
  for (const auto& p : members_->properties) {
    if (p.getName() == name) return &p;
  }
  return nullptr;
}

std::vector<std::string> OcosFactoryClassInfo::getPropertyNames() {
  ensureMembers();
  std::vector<std::string> names;
  // Names come in order of definition, and a name defined twice appears twice.
  for (const auto& p : members_->properties) names.push_back(p.getName());
  return names;
}

std::vector<std::string> OcosFactoryClassInfo::getMethodNames() {
  ensureMembers();
  std::vector<std::string> names;
  for (const auto& m : members_->methods) names.push_back(m.getName());
  return names;
}

}  // namespace ocos::factory
