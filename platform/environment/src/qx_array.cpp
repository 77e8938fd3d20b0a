#include "qx/qx_array.h"

#include <stdexcept>

qxArray::~qxArray() = default;

std::size_t qxArray::numberOfElements() const {
  switch (classID_) {
    case qxClassID::Char:
      return chars_.size();
    case qxClassID::Double:
      return reals_.size();
    case qxClassID::Cell:
      return cells_.size();
  }
  return 0;
}

const qxArray* qxArray::cell(std::size_t i) const { return cells_.at(i).get(); }

void qxArray::setCell(std::size_t i, std::unique_ptr<qxArray> element) {
  cells_.at(i) = std::move(element);
}

std::unique_ptr<qxArray> qxArray::makeChar(std::u16string chars) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Char));
  array->chars_ = std::move(chars);
  return array;
}

std::unique_ptr<qxArray> qxArray::makeReal(std::vector<double> values) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Double));
  array->reals_ = std::move(values);
  return array;
}

std::unique_ptr<qxArray> qxArray::makeCell(std::size_t count) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Cell));
  array->cells_.resize(count);
  return array;
}

void qxDestroyArray(qxArray* array) { delete array; }

std::size_t qxGetNumberOfElements(const qxArray* array) {
  return array == nullptr ? 0 : array->numberOfElements();
}

bool qxIsChar(const qxArray* array) {
  return array != nullptr && array->classID() == qxClassID::Char;
}

bool qxIsCell(const qxArray* array) {
  return array != nullptr && array->classID() == qxClassID::Cell;
}

bool qxIsDouble(const qxArray* array) {
  return array != nullptr && array->classID() == qxClassID::Double;
}

const qxArray* qxGetCell(const qxArray* array, std::size_t i) {
  if (!qxIsCell(array)) throw std::invalid_argument("Expected a cell array.");
  return array->cell(i);
}

namespace matrix {

unique_array create(const char* text, std::size_t length) {
  return qxArray::makeChar(fl::i18n::utf8_to_utf16(std::string(text, length)));
}

unique_array create(double value) { return qxArray::makeReal({value}); }

unique_array create_cell(std::size_t count) { return qxArray::makeCell(count); }

qxArray* to_ostrel(unique_array&& array) { return array.release(); }

std::string get_string(const qxArray* array) {
  // The environment's own narrowing is UTF-8 and lenient.
  return get_string(array, fl::i18n::codecvt_ustring_to_string("UTF-8", false));
}

std::string get_string(const qxArray* array, const fl::i18n::converter<char, wchar_t>& converter) {
  if (!qxIsChar(array)) throw std::invalid_argument("Expected a character array.");
  return converter.to_bytes(array->chars());
}

}  // namespace matrix
