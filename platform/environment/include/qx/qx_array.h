#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fl/i18n.h"

namespace ocos {
class COSInterface;
}

// The environment's arrays, as far as the libraries exchange them with the
// interpreter: character rows, real scalars and rows, cell arrays, and for
// the class system logical scalars, 32-bit integer rows, rows of
// class-system objects and enumeration objects (a class name over a numeric
// array). Character data is held as UTF-16 code units, the way the
// interpreter keeps text; readers convert on the way out.
enum class qxClassID { Char, Double, Cell, Logical, Int32, Object, Enumeration };

class qxArray {
 public:
  virtual ~qxArray();

  qxClassID classID() const { return classID_; }
  std::size_t numberOfElements() const;
  // The element count under the name the class system uses.
  std::size_t get_number_of_elements() const { return numberOfElements(); }
  // "char", "double", "cell", "logical", "int32", or the class of an object
  // row or enumeration.
  std::string getClassName() const;

  const std::u16string& chars() const { return chars_; }
  // Double values; logical ones as 0 and 1.
  const std::vector<double>& reals() const { return reals_; }
  const std::vector<std::int32_t>& getInt32s() const { return ints_; }
  // Element i of a cell array (null while unset); throws std::out_of_range.
  const qxArray* cell(std::size_t i) const;
  void setCell(std::size_t i, std::unique_ptr<qxArray> element);
  // The objects of an object row; the array keeps each alive.
  const std::vector<std::shared_ptr<ocos::COSInterface>>& getObjects() const { return objects_; }
  // The numeric array under an enumeration; null for other kinds.
  const qxArray* getUnderlying() const { return underlying_.get(); }

  // A copy that shares the objects of an object row.
  std::unique_ptr<qxArray> clone() const;

  static std::unique_ptr<qxArray> makeChar(std::u16string chars);
  static std::unique_ptr<qxArray> makeReal(std::vector<double> values);
  static std::unique_ptr<qxArray> makeCell(std::size_t count);
  static std::unique_ptr<qxArray> makeLogical(bool value);
  static std::unique_ptr<qxArray> makeInt32(std::vector<std::int32_t> values);
  // A row of objects of one class; `className` names the row's class.
  static std::unique_ptr<qxArray> makeObjects(
      std::string className, std::vector<std::shared_ptr<ocos::COSInterface>> objects);
  // An enumeration object whose underlying array is one 32-bit integer.
  static std::unique_ptr<qxArray> makeEnumeration(std::string className, std::int32_t value);

 private:
  explicit qxArray(qxClassID id) : classID_(id) {}

  qxClassID classID_;
  std::u16string chars_;
  std::vector<double> reals_;
  std::vector<std::unique_ptr<qxArray>> cells_;
  std::vector<std::int32_t> ints_;
  std::string className_;
  std::vector<std::shared_ptr<ocos::COSInterface>> objects_;
  std::unique_ptr<qxArray> underlying_;
};

// Frees an array handed over with matrix::to_ostrel (or any array the
// environment owns). Null is allowed.
void qxDestroyArray(qxArray* array);

std::size_t qxGetNumberOfElements(const qxArray* array);
bool qxIsChar(const qxArray* array);
bool qxIsCell(const qxArray* array);
bool qxIsDouble(const qxArray* array);
// True when the array is of that class (see qxArray::getClassName).
bool qxIsClass(const qxArray* array, const char* className);
// Element i of a cell array; throws std::invalid_argument for a non-cell and
// std::out_of_range past the end.
const qxArray* qxGetCell(const qxArray* array, std::size_t i);

namespace matrix {

using unique_array = std::unique_ptr<qxArray>;

// A character row from UTF-8 bytes; malformed bytes become U+FFFD.
unique_array create(const char* text, std::size_t length);
unique_array create(double value);
unique_array create_cell(std::size_t count);
// A character row from wide text.
unique_array create_ustring(const std::wstring& text);

// Passes ownership to the interpreter: the pointer goes into an output slot
// and the environment frees it with qxDestroyArray.
qxArray* to_ostrel(unique_array&& array);

// The text of a character array as UTF-8. Throws std::invalid_argument with
// "Expected a character array." for a null or non-character array.
std::string get_string(const qxArray* array);
// The same, converted by the given converter.
std::string get_string(const qxArray* array, const fl::i18n::converter<char, wchar_t>& converter);
// The wide text of a character array; fails as get_string does.
std::wstring get_ustring(const qxArray* array);

}  // namespace matrix
