#pragma once

#include <cstddef>

#include "ocos/cos_name_id.h"
#include "qx/qx_array.h"

namespace ocos::factory::basic {

// Which interpreter object stands for which native object: at most one per
// native object and class. Process-wide, thread-safe.
class BindingRegistry {
 public:
  // A new one-element object array holding the interpreter object registered
  // for `object` and the class, made (and registered) when there is none.
  // A null `object` gives an empty array of the class. FactoryError when the
  // class system knows no such class. The caller owns the array.
  static qxArray* announce(void* object, const COSNameID& className);
  // The same; `created` tells whether a new interpreter object was made.
  static qxArray* announce(void* object, const COSNameID& className, bool& created);
  // Binds a constructed native object to the interpreter object of the
  // constructor's output array and registers it. `owned` is recorded for the
  // release.
  static void announceForConstructor(void* object, const COSNameID& className, qxArray* output,
                                     bool owned);
  // Unregisters `object` under every class and unbinds its interpreter
  // objects, which from then on answer no native object. False when it was
  // not registered (and for null).
  static bool remove(void* object);
  // Whether `object` is registered under that class.
  static bool isRegistered(const void* object, const COSNameID& className);
  static std::size_t size();
};

}  // namespace ocos::factory::basic
