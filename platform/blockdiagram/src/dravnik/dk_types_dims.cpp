/*
 * Keeps a list of dimensions with an element count beside it, and defines the dynamic value, whose
 * count and single dimension are both -1.
 */
#include "dravnik/dk_types_dims.h"

namespace {
// Dynamic dimensions: one dimension of unknown size, unknown element count.
const std::int32_t kDynamicValue = -1;
}  // namespace

DkDims::DkDims() : numElements_(1), flags_(0) {}

DkDims::DkDims(std::int32_t numElements, std::int32_t numDims, const std::int32_t* dims,
               std::int32_t flags)
    : numElements_(numElements), flags_(flags) {
  if (numDims > 0) dims_.assign(dims, dims + numDims);
}

DkDims::DkDims(std::initializer_list<std::int32_t> dims) : numElements_(1), dims_(dims), flags_(0) {
  // {2, 3} gives 6, and an empty list keeps the count of 1.
  for (std::int32_t d : dims_) numElements_ *= d;
}

bool DkDims::isDynamic() const { return *this == DYN_DIMS_VAL; }

const DkDims DkDims::DYN_DIMS_VAL(kDynamicValue, 1, &kDynamicValue, 0);

namespace {
// Equal to DYN_DIMS_VAL in value, but a separate object with another address.
const DkDims kSharedDynamicDims(kDynamicValue, 1, &kDynamicValue, 0);
}  // namespace

const DkDims* const DkDims::DYN_DIMS = &kSharedDynamicDims;
