#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fl/i18n.h"

// The environment's arrays, as far as the libraries exchange them with the
// interpreter: character rows, real scalars and rows, and cell arrays.
// Character data is held as UTF-16 code units, the way the interpreter keeps
// text; readers convert on the way out.
enum class qxClassID { Char, Double, Cell };

class qxArray {
 public:
  virtual ~qxArray();

  qxClassID classID() const { return classID_; }
  std::size_t numberOfElements() const;

  const std::u16string& chars() const { return chars_; }
  const std::vector<double>& reals() const { return reals_; }
  // Element i of a cell array (null while unset); throws std::out_of_range.
  const qxArray* cell(std::size_t i) const;
  void setCell(std::size_t i, std::unique_ptr<qxArray> element);

  static std::unique_ptr<qxArray> makeChar(std::u16string chars);
  static std::unique_ptr<qxArray> makeReal(std::vector<double> values);
  static std::unique_ptr<qxArray> makeCell(std::size_t count);

 private:
  explicit qxArray(qxClassID id) : classID_(id) {}

  qxClassID classID_;
  std::u16string chars_;
  std::vector<double> reals_;
  std::vector<std::unique_ptr<qxArray>> cells_;
};

// Frees an array handed over with matrix::to_ostrel (or any array the
// environment owns). Null is allowed.
void qxDestroyArray(qxArray* array);

std::size_t qxGetNumberOfElements(const qxArray* array);
bool qxIsChar(const qxArray* array);
bool qxIsCell(const qxArray* array);
bool qxIsDouble(const qxArray* array);
// Element i of a cell array; throws std::invalid_argument for a non-cell and
// std::out_of_range past the end.
const qxArray* qxGetCell(const qxArray* array, std::size_t i);

namespace matrix {

using unique_array = std::unique_ptr<qxArray>;

// A character row from UTF-8 bytes; malformed bytes become U+FFFD.
unique_array create(const char* text, std::size_t length);
unique_array create(double value);
unique_array create_cell(std::size_t count);

// Passes ownership to the interpreter: the pointer goes into an output slot
// and the environment frees it with qxDestroyArray.
qxArray* to_ostrel(unique_array&& array);

// The text of a character array as UTF-8. Throws std::invalid_argument with
// "Expected a character array." for a null or non-character array.
std::string get_string(const qxArray* array);
// The same, converted by the given converter.
std::string get_string(const qxArray* array, const fl::i18n::converter<char, wchar_t>& converter);

}  // namespace matrix
