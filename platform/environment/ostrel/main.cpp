// ostrel: the environment program. Loads libraries of built-ins by name and
// runs statements against them, from its command line or a script file,
// printing each statement, its result and its errors as an interpreter
// prompt would; runs the shutdown registry on exit. Commands come from the
// table of command_table.h, which other source files extend.

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_table.h"
#include "services/shutdown.h"
#include "statement.h"

namespace {

constexpr const char* kUsage =
    "Usage: ostrel [--script <file>] [<statement>...]\n"
    "\n"
    "Runs each statement in the order given: the lines of a script file (one\n"
    "statement per line; lines starting with % are comments) and the\n"
    "statements given as arguments. A statement is a command or a built-in\n"
    "of a loaded library with its arguments, written as\n"
    "    name arg arg ...        or        name(arg, arg, ...)\n"
    "where an argument is 'text' (a quote doubled inside: 'it''s'), a bare\n"
    "word (text as well), a number, or a cell {arg, ...}. Example:\n"
    "    ostrel \"load quillmere\" connectorStart providers connectorStop\n"
    "An error is printed and the next statement runs. On exit the shutdown\n"
    "registry runs. 'help' lists the commands.\n"
    "\n"
    "Exit status: 0 when every statement ran, 1 when any statement failed\n"
    "(the others still ran), 2 when the command line is wrong.\n";

// Turns a built-in's result into the form that formatValue prints, calling itself for the items of
// a cell. A cell of the char array abc and the number 2 gives {'abc', 2}.
ostrel::Value toValue(const qxArray* array) {
  if (qxIsChar(array)) return ostrel::Value{matrix::get_string(array)};
  if (qxIsCell(array)) {
    std::vector<ostrel::Value> items;
    for (std::size_t i = 0; i < qxGetNumberOfElements(array); ++i) {
      const qxArray* item = qxGetCell(array, i);
      // An unset slot comes back as a null pointer and is replaced here, before the recursion
      // would pass it to the type checks; it prints as {}.
      items.push_back(item == nullptr ? ostrel::Value{std::vector<ostrel::Value>{}}
                                      : toValue(item));
    }
    return ostrel::Value{std::move(items)};
  }
  // Needs exactly one element. An array of two doubles matches none of the branches and ends as
  // the empty cell below.
  if (qxIsDouble(array) && qxGetNumberOfElements(array) == 1) {
    return ostrel::Value{array->reals()[0]};
  }
  return ostrel::Value{std::vector<ostrel::Value>{}};
}

// Converts an argument the other way. By the time std::get runs, the two branches above have ruled
// out the other alternatives. {'a', 2} becomes a cell with a char array in slot 0 and a double in
// slot 1.
matrix::unique_array toArray(const ostrel::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value.data)) {
    return matrix::create(text->data(), text->size());
  }
  if (const auto* number = std::get_if<double>(&value.data)) return matrix::create(*number);
  const auto& items = std::get<std::vector<ostrel::Value>>(value.data);
  matrix::unique_array cell = matrix::create_cell(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) cell->setCell(i, toArray(items[i]));
  return cell;
}

void callBuiltin(ostrel::Interpreter& in, ostrel::BuiltinLibrary& library,
                 const ostrel::Statement& statement) {
  // inputs has raw pointers, so owned must keep the arrays alive until library.call returns. Both
  // are filled in step, with argument i at index i.
  std::vector<matrix::unique_array> owned;
  std::vector<const qxArray*> inputs;
  for (const ostrel::Value& argument : statement.arguments) {
    owned.push_back(toArray(argument));
    inputs.push_back(owned.back().get());
  }
  matrix::unique_array result = library.call(statement.name, inputs);
  if (result) in.out() << "ans = " << ostrel::formatValue(toValue(result.get())) << "\n";
}

// Runs a command or a built-in; a failure throws.
void runStatement(ostrel::Interpreter& in, const ostrel::Statement& statement) {
  if (const ostrel::Command* command = ostrel::CommandTable::instance().find(statement.name)) {
    command->run(in, statement.arguments);
  } else if (ostrel::BuiltinLibrary* library = in.libraryWithBuiltin(statement.name)) {
    callBuiltin(in, *library, statement);
  } else {
    throw std::runtime_error("Unrecognized function or command '" + statement.name + "'.");
  }
}

// For a session that shows an error on purpose: the error is printed as any
// other, followed by a line that marks it as the expected one, and the
// session does not count it as a failure; a statement that runs without an
// error is one.
void expectError(ostrel::Interpreter& in, const std::vector<ostrel::Value>& args) {
  const std::string& line = ostrel::textArgument(args, 0, "The statement");
  ostrel::Statement statement;
  if (!ostrel::parseStatement(line, statement)) {
    throw std::invalid_argument("The statement must not be empty.");
  }
  try {
    runStatement(in, statement);
  } catch (const std::exception& error) {
    in.out() << "Error: " << error.what() << "\n"
             << "This error is the expected one.\n";
    return;
  }
  throw std::runtime_error("'" + line + "' ran without the error that was expected.");
}

const ostrel::CommandRegistrar kExpectError{
    {"expectError", "expectError <statement>",
     "Runs the statement, which must fail: its error is shown as the expected one.", &expectError}};

// Whether the line ran without an error (an empty or comment line does).
bool runLine(ostrel::Interpreter& in, const std::string& line) {
  ostrel::Statement statement;
  std::cout << ">> " << line << std::endl;
  bool ran = true;
  try {
    if (ostrel::parseStatement(line, statement)) runStatement(in, statement);
  } catch (const std::exception& error) {
    std::cout << "Error: " << error.what() << std::endl;
    ran = false;
  }
  std::cout.flush();
  return ran;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--script") {
      if (i + 1 >= argc) {
        std::cerr << "ostrel: --script needs a file\n" << kUsage;
        return 2;
      }
      std::ifstream script(argv[++i]);
      if (!script) {
        std::cerr << "ostrel: cannot read " << argv[i] << "\n";
        return 2;
      }
      for (std::string line; std::getline(script, line);) lines.push_back(line);
      continue;
    }
    lines.push_back(argument);
  }
  ostrel::Interpreter in(std::cout);
  bool anyFailed = false;
  for (const std::string& line : lines) anyFailed |= !runLine(in, line);
  std::cout << ">> (exit) running the shutdown registry" << std::endl;
  ShutdownRegistry::runShutdown();
  return anyFailed ? 1 : 0;
}
