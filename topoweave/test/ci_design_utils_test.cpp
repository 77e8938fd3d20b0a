/*
 * Checks the conversions between text and three kinds of values: dimensions, data types and
 * symbolic dimensions. Dimensions are bracketed lists of integers; a data type is a prefix plus a
 * name resolved in a DataTypeTable; symbolic dimensions are ids from a SymbolicDimsTable. Most
 * cases are run in both directions, so that the text written for a value leads back to it. Bad
 * dimension text throws, while an unknown type name yields -1, the id of the inherited type.
 */
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "dk/sysarch/design_utils.h"

namespace {

using namespace dk::sysarch::design_utils;
using DKTypeSys::DataTypeTable;

TEST(DimsTextTest, DimensionsToText) {
  // C++ has no arrays of length zero, so this one has a single element, and the row that uses it
  // passes a count of 0.
  const std::int32_t none[] = {0};
  struct Case {
    DkDims dims;
    const wchar_t* text;
  } cases[] = {
      {DkDims{2, 3}, L"[2,3]"},       {DkDims{4}, L"[4]"}, {DkDims{1, 1, 7}, L"[1,1,7]"},
      {DkDims(1, 0, none, 0), L"[]"}, {DkDims(), L"[]"},   {DkDims::DYN_DIMS_VAL, L"[-1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(dims2ustr(&c.dims), c.text);
  // DYN_DIMS is already a pointer and is passed as it is, while DYN_DIMS_VAL is an object whose
  // address is taken. Both must give the same text.
  EXPECT_EQ(dims2ustr(DkDims::DYN_DIMS), L"[-1]");
  EXPECT_THROW(dims2ustr(nullptr), std::invalid_argument);
}

TEST(DimsTextTest, TextToDimensions) {
  struct Case {
    const wchar_t* text;
    std::vector<std::int32_t> dims;
    // The product of the dimensions, signs included: 5 * -2 = -10. No dimensions give the empty
    // product 1, and 65536 * 32767 = 2147418112 still fits below the 32-bit limit of 2147483647.
    std::int32_t elements;
  } cases[] = {
      {L"[2,3]", {2, 3}, 6},
      {L"[4]", {4}, 4},
      {L"[]", {}, 1},
      {L"[+5,-2]", {5, -2}, -10},
      {L"[1,1,7]", {1, 1, 7}, 7},
      {L"[65536,32767]", {65536, 32767}, 2147418112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
    DkDims d = ustr2dim(c.text);
    EXPECT_EQ(d.getDims(), c.dims);
    EXPECT_EQ(d.getNumElements(), c.elements);
    EXPECT_EQ(d.getFlags(), 0);
    if (!c.dims.empty()) {
      EXPECT_EQ(ustr2dim(dims2ustr(&d)), d);
    }
  }
  EXPECT_EQ(ustr2dim(L"[-1]"), DkDims::DYN_DIMS_VAL);
  EXPECT_EQ(ustr2dim(dims2ustr(DkDims::DYN_DIMS)), DkDims::DYN_DIMS_VAL);
  EXPECT_EQ(ustr2dim(dims2ustr(&DkDims::DYN_DIMS_VAL)), DkDims::DYN_DIMS_VAL);
}

TEST(DimsTextTest, EmptyTextFailsWithStringPosition) {
  try {
    // Empty text is an error, unlike "[]", which means no dimensions. The message is compared
    // literally.
    ustr2dim(L"");
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid string position");
  }
}

TEST(DimsTextTest, PiecesThatAreNoIntegersFail) {
  // Spaces are not trimmed and empty pieces are not skipped. 2147483648 is one more than a signed
  // 32-bit integer holds, so it fails as a piece and not as an element count.
  const wchar_t* texts[] = {L"[a]", L"[2,]",   L"[2.5]",        L"[ 2]",  L"[2 ]",
                            L"[,]", L"[0x10]", L"[2147483648]", L"[1;2]", L"[2,3"};
  for (const wchar_t* t : texts) {
    SCOPED_TRACE(std::string(t, t + std::wcslen(t)));
    try {
      ustr2dim(t);
      FAIL() << "accepted";
    } catch (const boost::bad_lexical_cast& e) {
      EXPECT_STREQ(e.what(),
                   "bad lexical cast: source type value could not be interpreted as target");
    }
  }
}

TEST(DimsTextTest, ElementCountBeyond32BitsIsRefused) {
  // Each number fits into 32 bits but the product does not, for example 65536 * 65536 =
  // 4294967296. The error type differs from the one for an unreadable piece.
  const wchar_t* texts[] = {L"[65536,65536]", L"[2147483647,2]", L"[-2147483648,2]",
                            L"[1000,1000,1000,1000]"};
  for (const wchar_t* t : texts) EXPECT_THROW(ustr2dim(t), std::out_of_range);
}

class DataTypeTextTest : public ::testing::Test {
 protected:
  // Has to be declared before the ids below, because members are initialized in declaration order
  // and each id comes from a call on this table.
  DataTypeTable table;
  int fix = table.addFixptType("q12_4", "fixed(1,16,4)");
  int bus = table.addStructType("SensorBus", "a,b");
  int enm = table.addEnumType("Mode", "Off,On");
  int alias = table.addAliasType("Speed", "real64");
};

TEST_F(DataTypeTextTest, TypeToPrefixAndName) {
  struct Case {
    int id;
    const wchar_t* prefix;  // with "keep" passed in
    const wchar_t* name;
  } cases[] = {
      {-1, L"Inherit:", L"auto"}, {0, L"keep", L"real64"},
      {1, L"keep", L"real32"},    {7, L"keep", L"unsigned32"},
      {8, L"keep", L"truth"},     {9, L"keep", L"fcn_call"},
      {10, L"keep", L"integer"},  {11, L"keep", L"pointer"},
      {12, L"keep", L"action"},   {13, L"keep", L"timer_uint32_pair"},
      {fix, L"fixdt:", L"q12_4"}, {bus, L"Bus:", L"SensorBus"},
      {enm, L"Enum:", L"Mode"},   {alias, L"keep", L"Speed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The starting values reveal what gets written: built-in types and aliases leave the prefix
    // untouched, while the name is replaced in every row. A caller who reuses a string must
    // therefore clear the prefix first.
    std::wstring prefix = L"keep", name = L"old";
    dt2ustr(table.getDataType(c.id), &table, prefix, name);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(name, c.name);
  }
}

TEST_F(DataTypeTextTest, PrefixAndNameToType) {
  // "Inherit:" wins over any name, so with "real64" it still gives -1. Built-in names are found
  // under a foreign prefix, as "Bus:" with "signed8" gives 2. Added types need a prefix: "Mode"
  // alone gives -1. Prefixes are case-sensitive, so "inherit:" is not recognized and "real64"
  // resolves to 0.
  struct Case {
    const wchar_t* prefix;
    const wchar_t* name;
    int id;
  } cases[] = {
      {L"Inherit:", L"auto", -1},
      {L"Inherit:", L"real64", -1},
      {L"", L"real64", 0},
      {L"", L"truth", 8},
      {L"Bus:", L"signed8", 2},
      {L"", L"fcn_call", 9},
      {L"", L"timer_uint32_pair", 13},
      {L"Enum:", L"action", 12},
      {L"fixdt:", L"q12_4", fix},
      {L"Bus:", L"SensorBus", bus},
      {L"Enum:", L"Mode", enm},
      {L"Enum:", L"Speed", alias},
      {L"", L"Mode", -1},
      {L"", L"Double", -1},
      {L"Enum:", L"Unknown", -1},
      {L"enum:", L"Mode", -1},
      {L"inherit:", L"real64", 0},
      {L"", L"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
    EXPECT_EQ(ustr2dt(&table, c.prefix, c.name), c.id);
  }
}

TEST_F(DataTypeTextTest, EveryTypeRoundTrips) {
  for (int id = -1; id < table.getNumDataTypes(); ++id) {
    if (id == alias) continue;  // an alias has no prefix to find it by
    // Fresh strings for each id, because dt2ustr does not clear a prefix left from the type
    // before.
    std::wstring prefix, name;
    dt2ustr(table.getDataType(id), &table, prefix, name);
    EXPECT_EQ(ustr2dt(&table, prefix, name), id) << id;
  }
}

TEST(NullArgumentsTest, AreRefusedWhereNeeded) {
  DataTypeTable table;
  std::wstring prefix, name;
  EXPECT_THROW(dt2ustr(nullptr, &table, prefix, name), std::invalid_argument);
  EXPECT_THROW(dt2ustr(table.getDataType(0), nullptr, prefix, name), std::invalid_argument);
  EXPECT_THROW(ustr2dt(nullptr, L"", L"real64"), std::invalid_argument);
  // A null table is accepted where the answer does not depend on it: the inherited type, the id -1
  // and the empty text.
  EXPECT_EQ(ustr2dt(nullptr, L"Inherit:", L"auto"), -1);
  EXPECT_THROW(symdims2ustr(3, nullptr), std::invalid_argument);
  EXPECT_EQ(symdims2ustr(-1, nullptr), L"inherit");
  EXPECT_THROW(ustr2symdims(nullptr, L"N"), std::invalid_argument);
  EXPECT_EQ(ustr2symdims(nullptr, L""), 0);
}

TEST(SymbolicDimsTextTest, IdsAndTexts) {
  DKTypeSys::SymbolicDimsTable table;
  int n = table.getSymbolicDimsId("N");
  EXPECT_EQ(symdims2ustr(-1, &table), L"inherit");
  EXPECT_EQ(symdims2ustr(0, &table), L"");
  EXPECT_EQ(symdims2ustr(n, &table), L"N");
  EXPECT_THROW(symdims2ustr(n + 5, &table), std::out_of_range);

  EXPECT_EQ(ustr2symdims(&table, L""), 0);
  EXPECT_EQ(ustr2symdims(&table, L"inherit"), -1);
  EXPECT_EQ(ustr2symdims(&table, L"N"), n);
  int m = ustr2symdims(&table, L"M*2");
  EXPECT_EQ(symdims2ustr(m, &table), L"M*2");
  // Spaces around the pieces are dropped, so the text read back is "[N,M*2]", and converting that
  // shorter form must give the same id again.
  int nd = ustr2symdims(&table, L"[ N ,  M*2 ]");
  EXPECT_EQ(symdims2ustr(nd, &table), L"[N,M*2]");
  EXPECT_EQ(ustr2symdims(&table, symdims2ustr(nd, &table)), nd);
  // The keyword is matched with its case: "Inherit" is an ordinary symbol with its own id.
  EXPECT_EQ(ustr2symdims(&table, L"Inherit"), table.getSymbolicDimsId("Inherit"));
}

}  // namespace
