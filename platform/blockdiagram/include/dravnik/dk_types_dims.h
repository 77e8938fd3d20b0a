#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Compiled dimensions of a signal: the element count and the value of each
// dimension. Dynamic dimensions are one shared object (`DYN_DIMS`) so that code
// can recognise them by address; `DYN_DIMS_VAL` is its value for code that
// returns dimensions by value.
class DkDims {
 public:
  // No dimensions, one element (a scalar with nothing recorded).
  DkDims();
  // `dims` holds `numDims` values; `flags` is reserved for the tool and kept.
  DkDims(std::int32_t numElements, std::int32_t numDims, const std::int32_t* dims,
         std::int32_t flags);
  // The element count is the product of the values.
  DkDims(std::initializer_list<std::int32_t> dims);

  std::int32_t getNumElements() const { return numElements_; }
  std::int32_t getNumDims() const { return static_cast<std::int32_t>(dims_.size()); }
  // Precondition: 0 <= i < getNumDims().
  std::int32_t getDim(std::int32_t i) const { return dims_[static_cast<std::size_t>(i)]; }
  const std::vector<std::int32_t>& getDims() const { return dims_; }
  std::int32_t getFlags() const { return flags_; }

  bool isDynamic() const;

  friend bool operator==(const DkDims& a, const DkDims& b) {
    return a.numElements_ == b.numElements_ && a.dims_ == b.dims_ && a.flags_ == b.flags_;
  }

  static const DkDims* const DYN_DIMS;
  static const DkDims DYN_DIMS_VAL;

 private:
  std::int32_t numElements_;
  std::vector<std::int32_t> dims_;
  std::int32_t flags_;
};
