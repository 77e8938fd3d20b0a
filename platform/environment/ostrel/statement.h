#pragma once

#include <string>
#include <vector>

#include "command_table.h"

namespace ostrel {

// One line of input: a name and its arguments, written either as
//   name arg arg ...      or      name(arg, arg, ...)
// where an argument is 'text' (a quote inside doubled: 'it''s'), a number,
// a bare word (taken as text), or a cell {arg, arg, ...}. Empty lines and
// lines starting with % are not statements.
struct Statement {
  std::string name;
  std::vector<Value> arguments;
};

// Throws std::invalid_argument "Syntax error: <reason>." for a line that is
// not a statement. Returns false for an empty or comment line.
bool parseStatement(const std::string& line, Statement& statement);

// How an interpreter prompt shows a value: 'text', 42, {'a', 2}.
std::string formatValue(const Value& value);

}  // namespace ostrel
