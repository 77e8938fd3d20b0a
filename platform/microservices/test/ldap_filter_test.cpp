/*
 * Runs LDAP filter strings through the parser and matcher without starting a framework. Accepted
 * filters are tried against one shared property set, refused ones are compared with the full text
 * of the exception. Both tables feed parameterised tests, so a new case is one more row. The tests
 * after them build their own filters for nesting depth, the normalised text form, exact key case
 * and the default-constructed filter.
 */
#include <gtest/gtest.h>
#include <us/usLDAPFilter.h>

#include <list>
#include <string>
#include <vector>

namespace {

// The values differ in type on purpose: the rows below rely on a string vector, int, long long,
// unsigned, double, bool, an empty string and a mixed list to reach the different comparisons.
// Changing a value here changes the expected result of several rows.
const us::ServiceProperties kProps{
    {"objectclass", std::vector<std::string>{"a.B/1.0", "c.D/2.0"}},
    {"Name", std::string("pre*mid(x)")},
    {"count", 40},
    {"big", 5000000000LL},
    {"unsigned", 7u},
    {"ratio", 2.5},
    {"flag", true},
    {"empty", std::string()},
    {"list", std::vector<us::Any>{1, std::string("two"), false}},
    {"text", "plain"},
};

struct MatchCase {
  const char* filter;
  bool expected;
};

class LDAPFilterMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(LDAPFilterMatch, MatchesAsWritten) {
  const auto& c = GetParam();
  // The filter text is streamed because a failing parameterised case is otherwise known only by
  // its index.
  EXPECT_EQ(us::LDAPFilter(c.filter).Match(kProps), c.expected) << c.filter;
}

// Backslashes are doubled for C++, so the filter behind "(name=p*\\**x*)" is p*\**x*: a leading p,
// a literal star and an x, in that order with gaps allowed. In pre*mid(x) these are found, while
// *mid*pre* fails because pre comes before mid. A value of the wrong kind, such as count=forty, is
// a mismatch and not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, LDAPFilterMatch,
    ::testing::Values(
        // equality, keys without regard to case, vectors by any element
        MatchCase{"(objectclass=c.D/2.0)", true}, MatchCase{"(OBJECTCLASS=a.B/1.0)", true},
        MatchCase{"(objectclass=a.B)", false}, MatchCase{"(name=pre\\*mid\\(x\\))", true},
        MatchCase{"(count=40)", true}, MatchCase{"(count= 40 )", true},
        MatchCase{"(count=41)", false}, MatchCase{"(count=forty)", false},
        MatchCase{"(big=5000000000)", true}, MatchCase{"(unsigned=7)", true},
        MatchCase{"(ratio=2.5)", true}, MatchCase{"(flag=TRUE)", true},
        MatchCase{"(flag=false)", false}, MatchCase{"(empty=)", true},
        MatchCase{"(list=two)", true}, MatchCase{"(list=1)", true}, MatchCase{"(text=plain)", true},
        // presence
        MatchCase{"(count=*)", true}, MatchCase{"(missing=*)", false}, MatchCase{"(EMPTY=*)", true},
        // substring
        MatchCase{"(name=pre*)", true}, MatchCase{"(name=*x)", false},
        MatchCase{"(name=*\\(x\\))", true}, MatchCase{"(name=pre*mid*)", true},
        MatchCase{"(name=p*\\**x*)", true}, MatchCase{"(name=*mid*pre*)", false},
        MatchCase{"(objectclass=c.*)", true},
        // ordering, numerically for numbers
        MatchCase{"(count>=5)", true}, MatchCase{"(count<=5)", false},
        MatchCase{"(count<=40)", true}, MatchCase{"(unsigned>=-1)", true},
        MatchCase{"(ratio<=3)", true}, MatchCase{"(ratio>=2.6)", false},
        MatchCase{"(name>=pre)", true}, MatchCase{"(name<=pre)", false},
        // approximate: case and blanks ignored
        MatchCase{"(name~=PRE \\* MID\\(X\\))", true}, MatchCase{"(name~=pre)", false},
        // composites
        MatchCase{"(&(count=40)(flag=true))", true}, MatchCase{"(&(count=40)(flag=false))", false},
        MatchCase{"(|(count=1)(ratio=2.5))", true}, MatchCase{"(|(count=1)(ratio=1))", false},
        MatchCase{"(!(count=1))", true}, MatchCase{"(!(count=40))", false},
        MatchCase{" ( & ( count=40 ) ( ! (missing=*) ) ) ", true}, MatchCase{"(missing=1)", false},
        MatchCase{"(!(missing=1))", true}));

struct ErrorCase {
  const char* filter;
  // Holds only the part after the quoted filter; the test puts the common prefix in front.
  const char* message;
};

class LDAPFilterError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LDAPFilterError, RefusedWithPosition) {
  const auto& c = GetParam();
  try {
    // Parsing happens in the constructor, so no Match call is needed to provoke the error.
    us::LDAPFilter filter(c.filter);
    FAIL() << c.filter << " parsed";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("Invalid LDAP filter \"") + c.filter + "\": " + c.message);
  }
}

// Positions count from 0 and may lie one past the end: "(count=1" has 8 characters, so the missing
// ')' is reported at 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, LDAPFilterError,
    ::testing::Values(ErrorCase{"", "expected '(' at position 0"},
                      ErrorCase{"count=1", "expected '(' at position 0"},
                      ErrorCase{"(count=1", "expected ')' at position 8"},
                      ErrorCase{"(=1)", "missing attribute name at position 1"},
                      ErrorCase{"(count)", "expected an operator (=, ~=, <=, >=) at position 6"},
                      ErrorCase{"(count<1)", "expected an operator (=, ~=, <=, >=) at position 6"},
                      ErrorCase{"(&)", "expected '(' at position 2"},
                      ErrorCase{"(!)", "expected '(' at position 2"},
                      ErrorCase{"(a=(b))", "unescaped '(' in a value at position 3"},
                      ErrorCase{"(a=b\\", "dangling escape at position 5"},
                      ErrorCase{"(a=1))", "unexpected text after the filter at position 5"},
                      ErrorCase{"(&(a=1)(b=2)", "expected ')' at position 12"},
                      ErrorCase{"(", "unexpected end of the filter at position 1"}));

TEST(LDAPFilterTest, DeepNestingIsRefusedNotOverflowed) {
  std::string filter;
  // The parser has to give up with an exception here; recursing once per level for 100000 levels
  // could exhaust the stack.
  for (int i = 0; i < 100000; ++i) filter += "(!";
  EXPECT_THROW(us::LDAPFilter{filter}, std::invalid_argument);
  std::string fine = "(a=1)";
  // 201 is odd, so the negations turn the false a=1 (a is 2) into true; an even count would expect
  // false.
  for (int i = 0; i < 201; ++i) fine = "(!" + fine + ")";
  EXPECT_TRUE(us::LDAPFilter(fine).Match({{"a", 2}}));
}

TEST(LDAPFilterTest, ToStringNormalisesAndRoundTrips) {
  us::LDAPFilter filter(" (& (Name=a\\*b*c) (!(COUNT>=3)) ) ");
  // Blanks go and attribute names become lower case, but the escaped star must stay escaped, or it
  // would read back as a wildcard.
  EXPECT_EQ(filter.ToString(), "(&(name=a\\*b*c)(!(count>=3)))");
  EXPECT_EQ(us::LDAPFilter(filter.ToString()), filter);
}

TEST(LDAPFilterTest, MatchCaseComparesKeysExactly) {
  us::LDAPFilter filter("(Name=x)");
  EXPECT_TRUE(filter.MatchCase({{"Name", std::string("x")}}));
  EXPECT_FALSE(filter.MatchCase({{"name", std::string("x")}}));
  EXPECT_TRUE(filter.Match({{"NAME", std::string("x")}}));
}

TEST(LDAPFilterTest, NullFilterMatchesNothing) {
  us::LDAPFilter filter;
  EXPECT_FALSE(filter);
  EXPECT_FALSE(filter.Match(kProps));
}

}  // namespace
