#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ocos {
class COSInterface;
}

// A value of the interpreter: a row of numbers, logicals, 32-bit integers or
// characters, a cell row of other values, a row of class-system objects, or
// an enumeration object (a class name over a numeric array). Arrays are
// immutable once made; the interpreter owns them through std::unique_ptr.
class qxArray {
 public:
  enum class Kind { Double, Logical, Int32, Char, Cell, Object, Enumeration };

  Kind kind() const { return kind_; }
  std::size_t get_number_of_elements() const;
  // "double", "logical", "int32", "char", "cell", or the class of an object
  // row or enumeration.
  const std::string& getClassName() const { return className_; }

  const std::vector<double>& getDoubles() const { return doubles_; }
  const std::vector<std::int32_t>& getInt32s() const { return ints_; }
  const std::wstring& getText() const { return text_; }
  const std::vector<std::unique_ptr<qxArray>>& getCells() const { return cells_; }
  // The objects of an object row; each is kept alive by the array.
  const std::vector<std::shared_ptr<ocos::COSInterface>>& getObjects() const { return objects_; }
  // The numeric array under an enumeration; null for other kinds.
  const qxArray* getUnderlying() const { return underlying_.get(); }

  std::unique_ptr<qxArray> clone() const;

 private:
  friend struct qxArrayMaker;
  explicit qxArray(Kind kind, std::string className)
      : kind_(kind), className_(std::move(className)) {}

  Kind kind_;
  std::string className_;
  std::vector<double> doubles_;  // Double and Logical (0 or 1)
  std::vector<std::int32_t> ints_;
  std::wstring text_;
  std::vector<std::unique_ptr<qxArray>> cells_;
  std::vector<std::shared_ptr<ocos::COSInterface>> objects_;
  std::unique_ptr<qxArray> underlying_;
};

// Makes and reads arrays.
namespace matrix {

std::unique_ptr<qxArray> create_double(double value);
std::unique_ptr<qxArray> create_doubles(std::vector<double> values);
std::unique_ptr<qxArray> create_logical(bool value);
std::unique_ptr<qxArray> create_int32(std::vector<std::int32_t> values);
std::unique_ptr<qxArray> create_ustring(const std::wstring& text);
std::unique_ptr<qxArray> create_cell(std::vector<std::unique_ptr<qxArray>> cells);
// A row of objects of one class; `className` names the row's class.
std::unique_ptr<qxArray> create_objects(std::string className,
                                        std::vector<std::shared_ptr<ocos::COSInterface>> objects);
// An enumeration object whose underlying array is one 32-bit integer.
std::unique_ptr<qxArray> create_enumeration(std::string className, std::int32_t value);

// Wide text of a character array. Any other kind of array fails with
// std::invalid_argument "Expected a character array".
std::wstring get_ustring(const qxArray* array);

}  // namespace matrix

// True when the array is of that class (see qxArray::getClassName).
bool qxIsClass(const qxArray* array, const char* className);
