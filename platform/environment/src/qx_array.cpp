#include "qx/qx_array.h"

#include <stdexcept>

struct qxArrayMaker {
  static std::unique_ptr<qxArray> make(qxArray::Kind kind, std::string className) {
    return std::unique_ptr<qxArray>(new qxArray(kind, std::move(className)));
  }
  static std::vector<double>& doubles(qxArray& a) { return a.doubles_; }
  static std::vector<std::int32_t>& ints(qxArray& a) { return a.ints_; }
  static std::wstring& text(qxArray& a) { return a.text_; }
  static std::vector<std::unique_ptr<qxArray>>& cells(qxArray& a) { return a.cells_; }
  static std::vector<std::shared_ptr<ocos::COSInterface>>& objects(qxArray& a) {
    return a.objects_;
  }
  static std::unique_ptr<qxArray>& underlying(qxArray& a) { return a.underlying_; }
};

std::size_t qxArray::get_number_of_elements() const {
  switch (kind_) {
    case Kind::Double:
    case Kind::Logical:
      return doubles_.size();
    case Kind::Int32:
      return ints_.size();
    case Kind::Char:
      return text_.size();
    case Kind::Cell:
      return cells_.size();
    case Kind::Object:
      return objects_.size();
    case Kind::Enumeration:
      return 1;
  }
  return 0;
}

std::unique_ptr<qxArray> qxArray::clone() const {
  auto copy = qxArrayMaker::make(kind_, className_);
  copy->doubles_ = doubles_;
  copy->ints_ = ints_;
  copy->text_ = text_;
  for (const auto& c : cells_) copy->cells_.push_back(c->clone());
  copy->objects_ = objects_;
  if (underlying_) copy->underlying_ = underlying_->clone();
  return copy;
}

namespace matrix {

std::unique_ptr<qxArray> create_double(double value) { return create_doubles({value}); }

std::unique_ptr<qxArray> create_doubles(std::vector<double> values) {
  auto a = qxArrayMaker::make(qxArray::Kind::Double, "double");
  qxArrayMaker::doubles(*a) = std::move(values);
  return a;
}

std::unique_ptr<qxArray> create_logical(bool value) {
  auto a = qxArrayMaker::make(qxArray::Kind::Logical, "logical");
  qxArrayMaker::doubles(*a) = {value ? 1.0 : 0.0};
  return a;
}

std::unique_ptr<qxArray> create_int32(std::vector<std::int32_t> values) {
  auto a = qxArrayMaker::make(qxArray::Kind::Int32, "int32");
  qxArrayMaker::ints(*a) = std::move(values);
  return a;
}

std::unique_ptr<qxArray> create_ustring(const std::wstring& text) {
  auto a = qxArrayMaker::make(qxArray::Kind::Char, "char");
  qxArrayMaker::text(*a) = text;
  return a;
}

std::unique_ptr<qxArray> create_cell(std::vector<std::unique_ptr<qxArray>> cells) {
  auto a = qxArrayMaker::make(qxArray::Kind::Cell, "cell");
  qxArrayMaker::cells(*a) = std::move(cells);
  return a;
}

std::unique_ptr<qxArray> create_objects(std::string className,
                                        std::vector<std::shared_ptr<ocos::COSInterface>> objects) {
  auto a = qxArrayMaker::make(qxArray::Kind::Object, std::move(className));
  qxArrayMaker::objects(*a) = std::move(objects);
  return a;
}

std::unique_ptr<qxArray> create_enumeration(std::string className, std::int32_t value) {
  auto a = qxArrayMaker::make(qxArray::Kind::Enumeration, std::move(className));
  qxArrayMaker::underlying(*a) = create_int32({value});
  return a;
}

std::wstring get_ustring(const qxArray* array) {
  if (array == nullptr || array->kind() != qxArray::Kind::Char) {
    throw std::invalid_argument("Expected a character array");
  }
  return array->getText();
}

}  // namespace matrix

bool qxIsClass(const qxArray* array, const char* className) {
  return array != nullptr && className != nullptr && array->getClassName() == className;
}
