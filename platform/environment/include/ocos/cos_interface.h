#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ocos/cos_name_id.h"

namespace ocos {

class COSClassInfo;
namespace factory::basic {
class BindingRegistry;
}

// An interpreter object: one element of an object array, shared by every
// array that holds it. It stands for at most one native object, bound by the
// binding registry. When it is released (explicitly, or when the last array
// holding it goes) its class info's release operation runs once; afterwards
// it answers no native object, so calls through it fail cleanly.
class COSInterface {
 public:
  // `offerStorage`: the object is made for a constructor call and offers
  // storage of the class's native size until a native object is bound.
  static std::shared_ptr<COSInterface> create(COSClassInfo& classInfo, bool offerStorage);

  ~COSInterface();
  COSInterface(const COSInterface&) = delete;
  COSInterface& operator=(const COSInterface&) = delete;

  COSClassInfo& getClassInfo() const { return *classInfo_; }
  const std::string& getClassName() const;
  // True when the object is of class `className` or derives from it.
  bool isOfClass(const std::string& className) const;

  // The bound native object when the object is of that class (or derives from
  // it); before binding, the offered storage; null after release, for another
  // class, or when nothing is bound.
  void* getNativeObject(const COSNameID& className) const;
  // The bound native object, whatever the class asked; null when none.
  void* getBoundNative() const { return native_; }
  // True when `native` lives in the storage this object offered; such a
  // native object is destroyed in place and its storage freed by the
  // interpreter, never by the application.
  bool isInOfferedStorage(const void* native) const {
    return native != nullptr && native == storage_;
  }

  bool isReleased() const { return released_; }
  // Runs the class info's release operation once; later calls do nothing.
  void release();

 private:
  friend class factory::basic::BindingRegistry;
  COSInterface(COSClassInfo& classInfo, bool offerStorage);
  void bind(void* native);
  void unbind() { native_ = nullptr; }

  COSClassInfo* classInfo_;
  void* native_ = nullptr;
  void* storage_ = nullptr;
  bool awaitingConstruction_ = false;
  bool released_ = false;
};

}  // namespace ocos
