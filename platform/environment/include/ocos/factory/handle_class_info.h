#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ocos/cos_class_info.h"
#include "ocos/cos_interface.h"
#include "ocos/factory/binding_registry.h"
#include "ocos/factory/members.h"

namespace ocos::factory {

// A class whose members the factory dispatches. `defineMembers` is called
// once, the first time a member is looked up.
class OcosFactoryClassInfo : public COSClassInfo {
 public:
  OcosFactoryClassInfo(std::string shortName, std::string description);
  ~OcosFactoryClassInfo() override;

  const std::string& getName() const override { return shortName_; }
  const std::string& getDescription() const override { return description_; }

  virtual void defineMembers(ClassDefiner& definer) = 0;

  // Null when the class has no such member.
  const impl::MethodImpl* findMethod(const std::string& name);
  const impl::OcosConstructor* findConstructor();
  const impl::PropertyImpl* findProperty(const std::string& name);
  // Members in definition order: properties, then methods and constructor.
  std::vector<std::string> getPropertyNames();
  std::vector<std::string> getMethodNames();

 private:
  struct Members;
  void ensureMembers();

  std::string shortName_;
  std::string description_;
  std::unique_ptr<Members> members_;
};

// A class of native objects of type T handed to interpreter code. With
// `owned`, releasing the interpreter object destroys the native object: in
// place when it lives in storage the interpreter offered (the interpreter
// frees that storage), with delete otherwise. Without `owned` the native
// object belongs to someone else and is only unregistered.
template <class T, bool owned>
class HandleClassInfo : public OcosFactoryClassInfo {
 public:
  using OcosFactoryClassInfo::OcosFactoryClassInfo;

  std::size_t getNativeSize() const override { return owned ? sizeof(T) : 0; }
  std::size_t getNativeAlignment() const override { return alignof(T); }

  void release(COSInterface& object) override {
    void* native = object.getBoundNative();
    const bool registered = basic::BindingRegistry::remove(native);
    if (owned && registered && native != nullptr) {
      T* typed = static_cast<T*>(native);
      if (object.isInOfferedStorage(native)) {
        typed->~T();
      } else {
        delete typed;
      }
    }
  }
};

}  // namespace ocos::factory
