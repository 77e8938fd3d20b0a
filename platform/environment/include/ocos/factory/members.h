#pragma once

#include <string>

#include "ocos/factory/invoker.h"
#include "ocos/factory/method_attributes.h"

class qxArray;

namespace ocos::factory {

namespace impl {

// A method of a class, or (OcosConstructor) its constructor.
class MethodImpl {
 public:
  // With ForceMembership the signature must name a self type; the attribute
  // is consumed (getAttributes no longer has it) and isMember() is true.
  MethodImpl(std::string name, MethodAttributes attributes, std::string description,
             Signature signature, Invoker invoker);
  virtual ~MethodImpl() = default;

  const std::string& getName() const { return name_; }
  MethodAttributes getAttributes() const { return attributes_; }
  const std::string& getDescription() const { return description_; }
  const Signature& getSignature() const { return signature_; }
  const Invoker& getInvoker() const { return invoker_; }
  bool isMember() const { return member_; }
  virtual bool isConstructor() const { return false; }

 private:
  std::string name_;
  MethodAttributes attributes_;
  std::string description_;
  Signature signature_;
  Invoker invoker_;
  bool member_ = false;
};

class OcosConstructor : public MethodImpl {
 public:
  using MethodImpl::MethodImpl;
  bool isConstructor() const override { return true; }
};

// A property getter: the invoker data, the client and the object array;
// returns a new array (the interpreter owns it).
using GetterFunction = qxArray* (*)(const InvokerData& data, Client& client, const qxArray* self);

class PropertyImpl {
 public:
  PropertyImpl(std::string name, std::string type, GetterFunction getter, InvokerData data,
               PropertyAttributes attributes = {})
      : name_(std::move(name)),
        type_(std::move(type)),
        getter_(getter),
        data_(std::move(data)),
        attributes_(attributes) {}

  const std::string& getName() const { return name_; }
  const std::string& getType() const { return type_; }
  const PropertyAttributes& getAttributes() const { return attributes_; }
  // No setter: every property of this factory is read only.
  bool isReadOnly() const { return true; }
  qxArray* get(Client& client, const qxArray* self) const { return getter_(data_, client, self); }

 private:
  std::string name_;
  std::string type_;
  GetterFunction getter_;
  InvokerData data_;
  PropertyAttributes attributes_;
};

}  // namespace impl

// A package function: no self object.
class FunctionInfo {
 public:
  FunctionInfo(std::string name, MethodAttributes attributes, std::string description,
               impl::Signature signature, impl::Invoker invoker)
      : name_(std::move(name)),
        attributes_(attributes),
        description_(std::move(description)),
        signature_(std::move(signature)),
        invoker_(std::move(invoker)) {}

  const std::string& getName() const { return name_; }
  MethodAttributes getAttributes() const { return attributes_; }
  const std::string& getDescription() const { return description_; }
  const impl::Signature& getSignature() const { return signature_; }
  const impl::Invoker& getInvoker() const { return invoker_; }

 private:
  std::string name_;
  MethodAttributes attributes_;
  std::string description_;
  impl::Signature signature_;
  impl::Invoker invoker_;
};

// What a class info defines its members with.
class ClassDefiner {
 public:
  virtual ~ClassDefiner() = default;
  virtual void addProperty(impl::PropertyImpl property) = 0;
  virtual void addMethod(impl::MethodImpl method) = 0;
  virtual void addMethod(impl::OcosConstructor constructor) = 0;
};

}  // namespace ocos::factory
