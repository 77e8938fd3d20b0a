/*
 * Ties a shared handle to a native object whose class a COSClassInfo describes. A handle starts
 * unbound, optionally with raw storage of the class's size and alignment, gets its object through
 * bind, and ends with release, which passes it to the class description. The free functions read
 * handles out of object arrays and answer null for the wrong kind of array or an index past the
 * end.
 */
#include "ocos/cos_interface.h"

#include <cstdio>
#include <exception>
#include <new>

#include "ocos/cos_array_access.h"
#include "ocos/cos_class_info.h"

namespace ocos {

std::shared_ptr<COSInterface> COSInterface::create(COSClassInfo& classInfo, bool offerStorage) {
  return std::shared_ptr<COSInterface>(new COSInterface(classInfo, offerStorage));
}

COSInterface::COSInterface(COSClassInfo& classInfo, bool offerStorage) : classInfo_(&classInfo) {
  const std::size_t size = classInfo.getNativeSize();
  if (offerStorage && size > 0) {
    storage_ = ::operator new(size, std::align_val_t(classInfo.getNativeAlignment()));
    awaitingConstruction_ = true;
  }
}

// The storage is freed only after release, which may still need the object in it. Exceptions stop
// here because one leaving a destructor ends the process.
COSInterface::~COSInterface() {
  try {
    release();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Releasing a %s object failed: %s\n", getClassName().c_str(), e.what());
  }
  if (storage_ != nullptr) {
    ::operator delete(storage_, std::align_val_t(classInfo_->getNativeAlignment()));
  }
}

const std::string& COSInterface::getClassName() const { return classInfo_->getQualifiedName(); }

bool COSInterface::isOfClass(const std::string& className) const {
  if (className == getClassName()) return true;
  for (const std::string& base : classInfo_->getSuperClassNames()) {
    if (base == className) return true;
  }
  return false;
}

// Until bind is called, offered storage is returned without a check of the class name; afterwards
// the name must match the class or one of its superclasses.
void* COSInterface::getNativeObject(const COSNameID& className) const {
  if (released_) return nullptr;
  if (native_ == nullptr) return awaitingConstruction_ ? storage_ : nullptr;
  return isOfClass(className.str()) ? native_ : nullptr;
}

void COSInterface::release() {
  if (released_) return;
  // Set before the call below, so a nested or repeated release returns at once.
  released_ = true;
  awaitingConstruction_ = false;
  classInfo_->release(*this);
  native_ = nullptr;
}

void COSInterface::bind(void* native) {
  native_ = native;
  awaitingConstruction_ = false;
}

}  // namespace ocos

ocos::COSInterface* omGetArrayElement(const qxArray* array, std::size_t index) {
  if (array == nullptr || array->classID() != qxClassID::Object) return nullptr;
  if (index >= array->getObjects().size()) return nullptr;
  return array->getObjects()[index].get();
}

ocos::COSInterface* cosiGetArrayElement(qxArray* array, std::size_t index) {
  return omGetArrayElement(array, index);
}

bool omIsOCOS(const qxArray* array) {
  return array != nullptr &&
         (array->classID() == qxClassID::Object || array->classID() == qxClassID::Enumeration);
}

const qxArray* omGetUnderlyingArray(const qxArray* array) {
  if (array == nullptr || array->classID() != qxClassID::Enumeration) return nullptr;
  return array->getUnderlying();
}
