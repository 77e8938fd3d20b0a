#pragma once

// Texts that component interfaces store for a port's compiled data type,
// dimensions and symbolic dimensions, and the way back to the tool's values.
//
// Dimensions read "[2,3]" (decimal, no blanks); dynamic dimensions "[-1]";
// no dimensions "[]". A data type is a prefix and a name: "Inherit:" "auto"
// for the inherited type, no prefix and the tool's name for built-in and
// predefined types, "Bus:", "fixdt:" or "Enum:" and the type's own name for
// structure, fixed-point and enumeration types. Symbolic dimensions are the
// tool's expression, "inherit" for inherited ones and "" for none.
//
// A null object or table that a conversion needs fails with
// std::invalid_argument.

#include <string>

#include "dk/sysarch/topoweave_export.h"
#include "dravnik/dk_types_data_type_table.h"
#include "dravnik/dk_types_dims.h"
#include "dravnik/dk_types_symbolic_dims_table.h"

namespace dk::sysarch::design_utils {

TOPOWEAVE_API std::wstring dims2ustr(const DkDims* dims);

// Writes the name and, when the type has a prefix, the prefix; otherwise
// leaves `prefix` as the caller passed it.
TOPOWEAVE_API void dt2ustr(const DKTypeSys::DataType* dataType,
                           const DKTypeSys::DataTypeTable* table, std::wstring& prefix,
                           std::wstring& name);

TOPOWEAVE_API std::wstring symdims2ustr(int symbolicDimsId,
                                        const DKTypeSys::SymbolicDimsTable* table);

// Reads the text between its first and last character. Failures:
// std::out_of_range "invalid string position" for an empty text;
// boost::bad_lexical_cast for a piece that is no decimal 32-bit integer;
// std::out_of_range when the element count (the product) exceeds 32 bits.
TOPOWEAVE_API DkDims ustr2dim(const std::wstring& text);

// The type id of a prefix and name; -1 when neither names a type.
TOPOWEAVE_API int ustr2dt(const DKTypeSys::DataTypeTable* table, const std::wstring& prefix,
                          const std::wstring& name);

// The symbolic-dimensions id of a text, adding table entries for new
// expressions.
TOPOWEAVE_API int ustr2symdims(DKTypeSys::SymbolicDimsTable* table, const std::wstring& text);

}  // namespace dk::sysarch::design_utils
