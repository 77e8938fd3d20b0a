// Reads arbitrary text as stored dimensions, data type and symbolic
// dimensions. The text is taken as UTF-8 the way the tool widens it. Only the
// documented errors are allowed, and what was read must write back to a text
// that reads the same.
#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "dk/sysarch/design_utils.h"
#include "dravnik/dk_types_text.h"

namespace {

namespace du = dk::sysarch::design_utils;

void require(bool condition) {
  if (!condition) std::abort();
}

void checkDims(const std::wstring& text) {
  DkDims dims;
  try {
    dims = du::ustr2dim(text);
  } catch (const std::out_of_range&) {
    return;
  } catch (const boost::bad_lexical_cast&) {
    return;
  }
  require(du::ustr2dim(du::dims2ustr(&dims)) == dims);
}

void checkDataType(const std::wstring& text) {
  DKTypeSys::DataTypeTable table;
  table.addFixptType("fx", "fixed(1,16,8)");
  table.addStructType("Bus1", "a,b");
  table.addEnumType("Colour", "Red,Green");
  const std::size_t colon = text.find(L':');
  const std::wstring prefix = colon == std::wstring::npos ? L"" : text.substr(0, colon + 1);
  const std::wstring name = colon == std::wstring::npos ? text : text.substr(colon + 1);
  const int id = du::ustr2dt(&table, prefix, name);
  require(id >= -1);
}

void checkSymbolicDims(const std::wstring& text) {
  DKTypeSys::SymbolicDimsTable table;
  int id;
  try {
    id = du::ustr2symdims(&table, text);
  } catch (const std::out_of_range&) {
    return;
  }
  // Only the last character of a list is dropped unseen, so only a closed
  // list is sure to read back as the same entry.
  if (text.empty() || text.front() != L'[' || text.back() == L']') {
    const std::wstring back = du::symdims2ustr(id, &table);
    require(du::ustr2symdims(&table, back) == id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring text =
      ConvertStdStringToUString(std::string(reinterpret_cast<const char*>(data), size));
  checkDims(text);
  checkDataType(text);
  checkSymbolicDims(text);
  return 0;
}
