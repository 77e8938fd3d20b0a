/*
 * Converts dimensions, data types and symbolic dimensions to their text forms and back. A data
 * type travels as a pair of prefix and name, the others as a single text. Inherited, dynamic and
 * absent values have fixed texts or ids of their own, and both directions share the same
 * constants, so a changed constant alters what earlier texts mean.
 */
#include "dk/sysarch/design_utils.h"

#include <boost/lexical_cast.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "dravnik/dk_types_text.h"

namespace dk::sysarch::design_utils {

namespace {

const wchar_t* const kInheritPrefix = L"Inherit:";
const wchar_t* const kInheritName = L"auto";
const wchar_t* const kBusPrefix = L"Bus:";
const wchar_t* const kFixptPrefix = L"fixdt:";
const wchar_t* const kEnumPrefix = L"Enum:";
const wchar_t* const kInheritSymDims = L"inherit";
const wchar_t* const kDynamicDims = L"[-1]";

constexpr int kFirstPredefined = DKTypeSys::DataTypeTable::kFirstPredefinedId;
// The order is the id order: slot 0 stands for kFirstPredefined, slot 4 for kFirstPredefined + 4.
// Both directions rely on it, so reordering would give the names other ids.
const wchar_t* const kPredefinedNames[] = {L"fcn_call", L"integer", L"pointer", L"action",
                                           L"timer_uint32_pair"};
constexpr int kNumPredefined = sizeof(kPredefinedNames) / sizeof(kPredefinedNames[0]);

// An id outside the listed slots gets the last name.
const wchar_t* predefinedName(int id) {
  int slot = id - kFirstPredefined;
  return slot >= 0 && slot < kNumPredefined ? kPredefinedNames[slot]
                                            : kPredefinedNames[kNumPredefined - 1];
}

// The text without its first and last character, as the stored brackets are
// dropped. A one-character text leaves nothing.
std::wstring innerText(const std::wstring& text) {
  if (text.empty()) throw std::out_of_range("invalid string position");
  // The guard keeps size() - 2 from wrapping around for a single character. For "[3,4]" the three
  // characters from index 1 give "3,4"; "[]" gives an empty text.
  return text.size() < 2 ? std::wstring() : text.substr(1, text.size() - 2);
}

void require(const void* p, const char* what) {
  if (p == nullptr) throw std::invalid_argument(std::string("A ") + what + " is needed.");
}

}  // namespace

// The dynamic marker is recognised by its address, not by its contents. Two dimensions 3 and 4
// give "[3,4]", and zero dimensions give "[]".
std::wstring dims2ustr(const DkDims* dims) {
  require(dims, "dimensions object");
  if (dims == DkDims::DYN_DIMS) return kDynamicDims;
  std::wstring text = L"[";
  for (std::int32_t i = 0; i < dims->getNumDims(); ++i) {
    if (i != 0) text += L',';
    text += std::to_wstring(dims->getDim(i));
  }
  return text + L"]";
}

// The prefix is written only for inherited, bus, fixed-point and enumerated types. For the rest it
// keeps the caller's value, so pass in an empty string.
void dt2ustr(const DKTypeSys::DataType* dataType, const DKTypeSys::DataTypeTable* table,
             std::wstring& prefix, std::wstring& name) {
  require(dataType, "data type");
  require(table, "data type table");
  const int id = dataType->getId();
  if (id == DKTypeSys::DataTypeTable::kInheritedId) {
    prefix = kInheritPrefix;
    name = kInheritName;
  } else if (table->checkForBuiltInDataType(id)) {
    name = ConvertStdStringToUString(table->getNameOfBuiltInDataType(id));
  } else if (table->isPredefinedDataType(id)) {
    name = predefinedName(id);
  } else {
    if (table->IsStructType(id))
      prefix = kBusPrefix;
    else if (table->IsFixptDataType(id))
      prefix = kFixptPrefix;
    else if (table->isEnumType(id))
      prefix = kEnumPrefix;
    name = ConvertStdStringToUString(dataType->getName());
  }
}

// The two special ids are answered before the table is needed, so it may be null for them.
std::wstring symdims2ustr(int symbolicDimsId, const DKTypeSys::SymbolicDimsTable* table) {
  if (symbolicDimsId == DKTypeSys::SymbolicDimsTable::kInheritedId) return kInheritSymDims;
  if (symbolicDimsId == DKTypeSys::SymbolicDimsTable::kNoneId) return std::wstring();
  require(table, "symbolic dimensions table");
  return ConvertStdStringToUString(table->getSymbolicDims(symbolicDimsId)->getExpr());
}

DkDims ustr2dim(const std::wstring& text) {
  const std::wstring inner = innerText(text);
  // Only a lone -1 means dynamic; in a longer list, -1 is taken as an ordinary value.
  if (inner == L"-1") return DkDims::DYN_DIMS_VAL;
  std::vector<std::int32_t> values;
  std::int64_t product = 1;
  for (const std::wstring& piece : delimited_ustring_to_vector(inner, L',')) {
    // A piece that is not a 32-bit integer makes lexical_cast throw.
    values.push_back(boost::lexical_cast<std::int32_t>(piece));
    // Checked after each factor: both operands then fit 32 bits, so the 64-bit product cannot
    // overflow. "[65536,65536]" reaches 4294967296 and is refused, while "[3,4]" passes with 12.
    // The lower bound is for negative entries.
    product *= values.back();
    if (product > std::numeric_limits<std::int32_t>::max() ||
        product < std::numeric_limits<std::int32_t>::min())
      throw std::out_of_range("The element count of the dimensions " +
                              ConvertUStringToStdString(text) + " exceeds 32 bits.");
  }
  return DkDims(static_cast<std::int32_t>(product), static_cast<std::int32_t>(values.size()),
                values.data(), 0);
}

// The inherit prefix decides alone, without table or name. After it, built-in and predefined names
// win over the prefix, and a name that matches neither and has no known prefix falls back to the
// inherited id.
int ustr2dt(const DKTypeSys::DataTypeTable* table, const std::wstring& prefix,
            const std::wstring& name) {
  if (prefix == kInheritPrefix) return DKTypeSys::DataTypeTable::kInheritedId;
  require(table, "data type table");
  const std::string narrowName = ConvertUStringToStdString(name);
  if (table->nameOfBuiltInDataType(narrowName)) return table->getBuiltInDataType(narrowName);
  for (int slot = 0; slot < kNumPredefined; ++slot)
    if (name == kPredefinedNames[slot]) return kFirstPredefined + slot;
  if (prefix == kFixptPrefix || prefix == kBusPrefix || prefix == kEnumPrefix)
    return table->getDataTypeId(narrowName);
  return DKTypeSys::DataTypeTable::kInheritedId;
}

// Text without a leading bracket is looked up as one expression. "[N,M]" is split, each piece gets
// its own id, and the list of ids is combined into one multi-dimensional entry.
int ustr2symdims(DKTypeSys::SymbolicDimsTable* table, const std::wstring& text) {
  if (text.empty()) return DKTypeSys::SymbolicDimsTable::kNoneId;
  if (text == kInheritSymDims) return DKTypeSys::SymbolicDimsTable::kInheritedId;
  require(table, "symbolic dimensions table");
  if (text[0] != L'[') return table->getSymbolicDimsId(ConvertUStringToStdString(text));
  const std::wstring inner = innerText(dksvRemoveExtraSpacesUString(text));
  std::vector<std::int32_t> ids;
  for (const std::wstring& piece : delimited_ustring_to_vector(inner, L','))
    ids.push_back(table->getSymbolicDimsId(ConvertUStringToStdString(piece)));
  return DKTypeSys::SymbolicDimsND(table, ids).getId();
}

}  // namespace dk::sysarch::design_utils
