#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "statement.h"

namespace {

struct ParseCase {
  const char* line;
  const char* name;
  const char* arguments;  // formatValue of each argument, joined by " | "
};

const ParseCase kParses[] = {
    {"load quillmere", "load", "'quillmere'"},
    {"connectorStart", "connectorStart", ""},
    {"  connectorStart()  ", "connectorStart", ""},
    {"connectorStartBundle 42", "connectorStartBundle", "42"},
    {"connectorExecuteCommand('it''s', {'a', 2, {}})", "connectorExecuteCommand",
     "'it''s' | {'a', 2, {}}"},
    {"f -1.5, 'x y'", "f", "-1.5 | 'x y'"},
    {"f 1.000244140625 1234567", "f", "1.000244140625 | 1234567"},
};

class StatementTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StatementTest, ReadsNameAndArgumentsInBothForms) {
  ostrel::Statement statement;
  ASSERT_TRUE(ostrel::parseStatement(GetParam().line, statement));
  EXPECT_EQ(statement.name, GetParam().name);
  std::string joined;
  for (const ostrel::Value& value : statement.arguments) {
    // The separator is added only once something has been joined, so no arguments give an empty
    // string.
    joined += (joined.empty() ? "" : " | ") + ostrel::formatValue(value);
  }
  EXPECT_EQ(joined, GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(Lines, StatementTest, ::testing::ValuesIn(kParses));

TEST(StatementErrorTest, CommentsAreSkippedAndBrokenLinesNamedClearly) {
  ostrel::Statement statement;
  // Blank and comment lines answer false without an exception, which is kept for malformed
  // statements.
  EXPECT_FALSE(ostrel::parseStatement("   ", statement));
  EXPECT_FALSE(ostrel::parseStatement("% a comment", statement));
  for (auto [line, error] : {std::pair{"f('open", "Syntax error: a text is not closed."},
                             std::pair{"f({1 2})", "Syntax error: expected ',' or '}' in a cell."},
                             std::pair{"f(1) x", "Syntax error: text after ')'."},
                             std::pair{"(1)", "Syntax error: a statement begins with a name."}}) {
    try {
      ostrel::parseStatement(line, statement);
      ADD_FAILURE() << line;
    } catch (const std::invalid_argument& e) {
      // Compares the characters of the message, since comparing the two pointers would say
      // nothing.
      EXPECT_STREQ(e.what(), error) << line;
    }
  }
}

}  // namespace
