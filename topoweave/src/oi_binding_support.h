#pragma once

// What every invoker of the interpreter bindings does the same way: find the
// self object, convert arguments, bind a constructed object, hand back a
// meta-model element.

#include <new>
#include <string>

#include "dk/sysarchModel/sysarch_model.h"
#include "ocos/cos_array_access.h"
#include "ocos/cos_interface.h"
#include "ocos/factory/binding_registry.h"
#include "ocos/factory/invoker.h"
#include "ocos/factory/method_attributes.h"

namespace dk::sysarch::oi::support {

using ocos::factory::InputValue;

// Attributes of every method of the bindings: the defaults, and a self object.
inline constexpr auto kMethodAttributes =
    ocos::factory::DefaultMethodAttributes | ocos::factory::ForceMembership;

// Input `index`; the class factory's error when the call has fewer inputs.
inline const InputValue& input(int nrhs, const InputValue prhs[], int index) {
  if (index >= nrhs) {
    throw ocos::factory::FactoryError("Missing input " + std::to_string(index));
  }
  return prhs[index];
}

// The native object registered under `className` for element 0 of `array`;
// null for an empty array, a released object or one of another class.
inline void* nativeOf(const qxArray* array, const std::string& className) {
  if (array == nullptr || array->get_number_of_elements() == 0) return nullptr;
  ocos::COSInterface* object = omGetArrayElement(array);
  return object == nullptr ? nullptr : object->getNativeObject(ocos::COSNameID(className));
}

// The self object of a method (input 0), not yet validated.
template <class T>
T* selfOf(int nrhs, const InputValue prhs[], const char* className) {
  if (nrhs < 1) return nullptr;
  return static_cast<T*>(nativeOf(prhs[0].array, className));
}

inline std::wstring text(const InputValue& value) { return matrix::get_ustring(value.array); }

// A Component or Port argument: an empty handle for an empty array or an
// object that is not of the declared class; otherwise a new handle (one more
// reference) of the element.
template <class H>
H element(const InputValue& value) {
  void* native = nativeOf(value.array, H::metaClass().getOcosQualifiedName());
  if (native == nullptr) return H();
  return H(static_cast<typename H::Impl*>(static_cast<kf::zero::ElementImpl*>(native)));
}

// 0 unless the argument is a PortAction enumeration object; then the first
// integer of its underlying array.
dk::sysarchModel::arch::PortAction portAction(const InputValue& value);

// Output 0 for a meta-model element under its most derived class (the
// declared class for an empty handle); the interpreter object made for it
// holds one reference. Sets the output count to 1 when it was 0.
void handBack(const kf::zero::Element& result, const kf::zero::meta::Class& declared, int& nlhs,
              qxArray* plhs[]);

// Where a constructor builds its native object: the storage the output's
// interpreter object offers, or null to allocate.
inline void* offeredStorage(qxArray* output, const char* className) {
  ocos::COSInterface* object = cosiGetArrayElement(output);
  return object == nullptr ? nullptr : object->getNativeObject(ocos::COSNameID(className));
}

// Registers a constructed object for output 0; when that fails, the object
// is destroyed again (in place when it lives in `storage`) before the error
// goes on.
template <class T>
void announceConstructed(T* object, void* storage, const char* className, int& nlhs,
                         qxArray* plhs[]) {
  try {
    ocos::factory::basic::BindingRegistry::announceForConstructor(
        object, ocos::COSNameID(className), plhs[0], true);
  } catch (...) {
    if (object == storage) {
      object->~T();
    } else {
      delete object;
    }
    throw;
  }
  if (nlhs == 0) nlhs = 1;
}

// `new T(args...)` in `storage` when there is some, on the heap otherwise.
template <class T, class... A>
T* makeNative(void* storage, A&&... args) {
  if (storage != nullptr) return new (storage) T(std::forward<A>(args)...);
  return new T(std::forward<A>(args)...);
}

}  // namespace dk::sysarch::oi::support
