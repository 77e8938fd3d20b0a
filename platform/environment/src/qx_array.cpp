/*
 * Implements a tagged array value whose class id decides which member container holds the
 * contents, with free functions that query and convert it. The make functions build an array and
 * fill the matching container, while readers such as qxGetCell and get_string check the tag before
 * they touch the contents. Text is held as UTF-16 units, which the matrix functions convert from
 * and to UTF-8 bytes and wide strings. An array owns its cells and underlying value, but shares
 * its objects with its clones.
 */
#include "qx/qx_array.h"

#include <stdexcept>

qxArray::~qxArray() = default;

std::size_t qxArray::numberOfElements() const {
  switch (classID_) {
    case qxClassID::Char:
      return chars_.size();
    case qxClassID::Double:
    // Logical values sit in reals_ as 1.0 or 0.0, so both classes take their count from there.
    case qxClassID::Logical:
      return reals_.size();
    case qxClassID::Cell:
      return cells_.size();
    case qxClassID::Int32:
      return ints_.size();
    case qxClassID::Object:
      return objects_.size();
    // An enumeration holds one value, kept in underlying_ rather than ints_, so its count is
    // fixed.
    case qxClassID::Enumeration:
      return 1;
  }
  return 0;
}

std::string qxArray::getClassName() const {
  switch (classID_) {
    case qxClassID::Char:
      return "char";
    case qxClassID::Double:
      return "double";
    case qxClassID::Cell:
      return "cell";
    case qxClassID::Logical:
      return "logical";
    case qxClassID::Int32:
      return "int32";
    case qxClassID::Object:
    case qxClassID::Enumeration:
      return className_;
  }
  return "";
}

// A bad index throws std::out_of_range from at(), while a slot that was never filled gives a null
// pointer.
const qxArray* qxArray::cell(std::size_t i) const { return cells_.at(i).get(); }

void qxArray::setCell(std::size_t i, std::unique_ptr<qxArray> element) {
  cells_.at(i) = std::move(element);
}

// Cells and the underlying value are copied in depth, but objects_ copies shared pointers, so a
// clone refers to the same objects as its source.
std::unique_ptr<qxArray> qxArray::clone() const {
  std::unique_ptr<qxArray> copy(new qxArray(classID_));
  copy->chars_ = chars_;
  copy->reals_ = reals_;
  // Empty slots are copied as null to keep each element at its index.
  for (const auto& c : cells_) copy->cells_.push_back(c ? c->clone() : nullptr);
  copy->ints_ = ints_;
  copy->className_ = className_;
  copy->objects_ = objects_;
  if (underlying_) copy->underlying_ = underlying_->clone();
  return copy;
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
  // Every slot starts null until setCell fills it.
  array->cells_.resize(count);
  return array;
}

std::unique_ptr<qxArray> qxArray::makeLogical(bool value) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Logical));
  array->reals_ = {value ? 1.0 : 0.0};
  return array;
}

std::unique_ptr<qxArray> qxArray::makeInt32(std::vector<std::int32_t> values) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Int32));
  array->ints_ = std::move(values);
  return array;
}

std::unique_ptr<qxArray> qxArray::makeObjects(
    std::string className, std::vector<std::shared_ptr<ocos::COSInterface>> objects) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Object));
  array->className_ = std::move(className);
  array->objects_ = std::move(objects);
  return array;
}

std::unique_ptr<qxArray> qxArray::makeEnumeration(std::string className, std::int32_t value) {
  std::unique_ptr<qxArray> array(new qxArray(qxClassID::Enumeration));
  array->className_ = std::move(className);
  array->underlying_ = makeInt32({value});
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

bool qxIsClass(const qxArray* array, const char* className) {
  return array != nullptr && className != nullptr && array->getClassName() == className;
}

const qxArray* qxGetCell(const qxArray* array, std::size_t i) {
  // A null array ends here too, since qxIsCell answers false for it.
  if (!qxIsCell(array)) throw std::invalid_argument("Expected a cell array.");
  return array->cell(i);
}

namespace matrix {

// The length counts bytes, so embedded zeros are kept. The element count can be smaller: é is two
// bytes but one UTF-16 unit.
unique_array create(const char* text, std::size_t length) {
  return qxArray::makeChar(fl::i18n::utf8_to_utf16(std::string(text, length)));
}

unique_array create(double value) { return qxArray::makeReal({value}); }

unique_array create_cell(std::size_t count) { return qxArray::makeCell(count); }

unique_array create_ustring(const std::wstring& text) {
  std::u16string units;
  for (wchar_t w : text) {
    auto c = static_cast<char32_t>(w);
    // Surrogate values and values past the Unicode range cannot be encoded, so each becomes
    // U+FFFD. A negative wchar_t turns into a huge char32_t and is caught by the first test.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // For U+1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits
      // 0x200 give 0xDE00.
      c -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return qxArray::makeChar(std::move(units));
}

// Ownership passes to the receiver, who must end it with qxDestroyArray.
qxArray* to_ostrel(unique_array&& array) { return array.release(); }

std::string get_string(const qxArray* array) {
  // The environment's own narrowing is UTF-8 and lenient.
  return get_string(array, fl::i18n::codecvt_ustring_to_string("UTF-8", false));
}

std::string get_string(const qxArray* array, const fl::i18n::converter<char, wchar_t>& converter) {
  if (!qxIsChar(array)) throw std::invalid_argument("Expected a character array.");
  return converter.to_bytes(array->chars());
}

std::wstring get_ustring(const qxArray* array) {
  if (!qxIsChar(array)) throw std::invalid_argument("Expected a character array.");
  std::wstring text;
  const std::u16string& units = array->chars();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // The bound is tested before the next unit is read, so a high surrogate at the end of the text
    // falls through to the replacement branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      // The low half is used up here; otherwise the next round would add a replacement character
      // for it.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    text.push_back(static_cast<wchar_t>(c));
  }
  return text;
}

}  // namespace matrix
