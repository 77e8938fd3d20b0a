/*
 * Checks the id tables for data types, symbolic dimensions and units, together with the dimensions
 * value, the narrow and wide text conversions and the checksum builder. The table tests each make
 * a table of their own, feed the ids it hands out back into its lookups, and expect
 * std::out_of_range for ids it never gave. The remaining tests compare plain results and need no
 * set-up.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "dravnik/dk_types_checksum.h"
#include "dravnik/dk_types_data_type_table.h"
#include "dravnik/dk_types_dims.h"
#include "dravnik/dk_types_symbolic_dims_table.h"
#include "dravnik/dk_types_text.h"
#include "dravnik/dk_types_unit_table.h"

namespace {

using DKTypeSys::DataTypeTable;

TEST(DataTypeTableTest, BuiltInAndPredefinedIds) {
  DataTypeTable table;
  const char* builtIn[] = {"real64",     "real32",   "signed8",    "unsigned8", "signed16",
                           "unsigned16", "signed32", "unsigned32", "truth"};
  // The position in builtIn is the id itself, "real64" being 0 and "truth" 8, so the order of that
  // array must match the table.
  for (int id = 0; id < 9; ++id) {
    EXPECT_TRUE(table.checkForBuiltInDataType(id));
    EXPECT_FALSE(table.isPredefinedDataType(id));
    EXPECT_EQ(table.getNameOfBuiltInDataType(id), builtIn[id]);
    EXPECT_TRUE(table.nameOfBuiltInDataType(builtIn[id]));
    EXPECT_EQ(table.getBuiltInDataType(builtIn[id]), id);
  }
  // Ids 9 to 13 are predefined without being built in, which is why asking for a built-in name
  // throws from 9 on.
  for (int id = 9; id <= 13; ++id) {
    EXPECT_TRUE(table.isPredefinedDataType(id));
    EXPECT_FALSE(table.checkForBuiltInDataType(id));
  }
  EXPECT_FALSE(table.checkForBuiltInDataType(-1));
  EXPECT_FALSE(table.nameOfBuiltInDataType("call"));
  EXPECT_FALSE(table.nameOfBuiltInDataType("Double"));
  EXPECT_THROW(table.getNameOfBuiltInDataType(9), std::out_of_range);
  // Id -1 has an entry named "auto", whereas an unknown id such as 99 throws.
  EXPECT_EQ(table.getDataType(-1)->getName(), "auto");
}

TEST(DataTypeTableTest, UserTypesByKindAndName) {
  DataTypeTable table;
  int fix = table.addFixptType("q12_4", "fixed(1,16,4)");
  int bus = table.addStructType("SensorBus", "a,b");
  int enm = table.addEnumType("Mode", "Off,On");
  int alias = table.addAliasType("Speed", "real64");
  EXPECT_EQ(fix, DataTypeTable::kFirstUserId);
  EXPECT_TRUE(table.IsFixptDataType(fix));
  EXPECT_FALSE(table.IsStructType(fix));
  EXPECT_TRUE(table.IsStructType(bus));
  EXPECT_TRUE(table.isEnumType(enm));
  EXPECT_FALSE(table.isEnumType(-1));
  EXPECT_TRUE(table.getDataType(alias)->query(DKTypeSys::DK_DTQ_IS_ALIAS));
  EXPECT_FALSE(table.getDataType(bus)->query(DKTypeSys::DK_DTQ_IS_ALIAS));
  EXPECT_EQ(table.getDataTypeId("Mode"), enm);
  // An unknown name gives -1, which getDataType answers with the "auto" type, so a caller must
  // test for it first.
  EXPECT_EQ(table.getDataTypeId("Nope"), -1);
  EXPECT_THROW(table.addEnumType("Mode", ""), std::invalid_argument);
  EXPECT_THROW(table.getDataType(99), std::out_of_range);
  EXPECT_NE(table.getDataType(fix)->getChecksum(), table.getDataType(bus)->getChecksum());
}

TEST(SymbolicDimsTableTest, InternsAndBuildsMultiDimensional) {
  DKTypeSys::SymbolicDimsTable table;
  int n = table.getSymbolicDimsId("N");
  int m = table.getSymbolicDimsId("M");
  EXPECT_EQ(table.getSymbolicDimsId("N"), n);
  EXPECT_EQ(table.getSymbolicDimsId(""), 0);
  // The ids are joined in the order given, and an equal list yields the same id again; 42 was
  // never handed out, so the constructor throws.
  DKTypeSys::SymbolicDimsND nd(&table, {n, m});
  EXPECT_EQ(table.getSymbolicDims(nd.getId())->getExpr(), "[N,M]");
  EXPECT_EQ(DKTypeSys::SymbolicDimsND(&table, {n, m}).getId(), nd.getId());
  EXPECT_THROW(table.getSymbolicDims(0), std::out_of_range);
  EXPECT_THROW(table.getSymbolicDims(-1), std::out_of_range);
  EXPECT_THROW(DKTypeSys::SymbolicDimsND(&table, {n, 42}), std::out_of_range);
}

TEST(UnitTableTest, EmptyUnitAndInterning) {
  DKTypeSys::UnitTable table;
  EXPECT_EQ(table.getUserSpecifiedUnitExpr(0), "");
  int ms = table.getUnitId("m/s");
  EXPECT_EQ(table.getUnitId("m/s"), ms);
  EXPECT_EQ(table.getUserSpecifiedUnitExpr(ms), "m/s");
  EXPECT_THROW(table.getUserSpecifiedUnitExpr(ms + 1), std::out_of_range);
}

TEST(DkDimsTest, DynamicDimensionsAreOneSharedObject) {
  EXPECT_EQ(*DkDims::DYN_DIMS, DkDims::DYN_DIMS_VAL);
  EXPECT_TRUE(DkDims::DYN_DIMS_VAL.isDynamic());
  DkDims two{2, 3};
  EXPECT_EQ(two.getNumElements(), 6);
  EXPECT_EQ(two.getNumDims(), 2);
  EXPECT_FALSE(two.isDynamic());
  const int values[] = {4};
  EXPECT_EQ(DkDims(4, 1, values, 0), DkDims({4}));
}

TEST(TextTest, NarrowWideRoundTrip) {
  // These samples take one, two, three and four bytes per character in UTF-8.
  const std::wstring texts[] = {L"", L"abc", L"\u00e9t\u00e9", L"\u20ac", L"\U0001F600"};
  for (const std::wstring& t : texts)
    EXPECT_EQ(ConvertStdStringToUString(ConvertUStringToStdString(t)), t);
  EXPECT_EQ(ConvertUStringToStdString(L"\u00e9"), "\xC3\xA9");
  // The literal is split because "\xFFb" would be read as one longer hex escape. The bad byte
  // becomes U+FFFD and the "b" after it survives.
  EXPECT_EQ(ConvertStdStringToUString("a\xFF"
                                      "b"),
            L"a\uFFFDb");
  EXPECT_EQ(ConvertStdStringToUString("\xC3"), L"\uFFFD");
}

TEST(TextTest, SplitAndBlanks) {
  // Empty text gives no pieces, but a lone comma gives two empty ones.
  struct Case {
    std::wstring text;
    std::vector<std::wstring> pieces;
  } cases[] = {{L"", {}},
               {L"a", {L"a"}},
               {L"a,b", {L"a", L"b"}},
               {L"a,,b", {L"a", L"", L"b"}},
               {L",", {L"", L""}}};
  for (const Case& c : cases) EXPECT_EQ(delimited_ustring_to_vector(c.text), c.pieces);
  EXPECT_EQ(dksvRemoveExtraSpacesUString(L"  [ A,   B  C ] "), L"[A,B C]");
}

TEST(ChecksumTest, ItemsAreSeparated) {
  dkChecksumBuilder a, b;
  // Both builders receive the characters abc, cut at different places, so the value has to depend
  // on the item boundaries.
  a.add("ab").add("c");
  b.add("a").add("bc");
  EXPECT_NE(a.value(), b.value());
  EXPECT_EQ(dkChecksumOf("x"), dkChecksumOf("x"));
  EXPECT_NE(dkChecksumOf("x"), dkChecksumOf("y"));
}

}  // namespace
