#pragma once

#include <cstddef>

#include "qx/qx_array.h"

namespace ocos {
class COSInterface;
}

// Element `index` of an object array (an input) as an interpreter object;
// null for another kind of array or an index past the end.
ocos::COSInterface* omGetArrayElement(const qxArray* array, std::size_t index = 0);
// The same for an output array.
ocos::COSInterface* cosiGetArrayElement(qxArray* array, std::size_t index = 0);
// True for an object array or an enumeration object.
bool omIsOCOS(const qxArray* array);
// The numeric array under an enumeration object; null for anything else.
const qxArray* omGetUnderlyingArray(const qxArray* array);
