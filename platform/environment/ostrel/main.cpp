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
    "    ostrel \"load quillmere\" connectorStart \"connectorStartBundle 42\"\n"
    "An error is printed and the next statement runs. On exit the shutdown\n"
    "registry runs. 'help' lists the commands.\n";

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

// Echoes the line first, so that its output or error appears beneath it. A std::exception ends
// just this statement, and the loop in main goes on with the next.
void runLine(ostrel::Interpreter& in, const std::string& line) {
  ostrel::Statement statement;
  std::cout << ">> " << line << std::endl;
  try {
    if (!ostrel::parseStatement(line, statement)) return;
    // The command table is asked first, so a command hides a built-in of the same name: help runs
    // the command even if a loaded library has a help of its own.
    if (const ostrel::Command* command = ostrel::CommandTable::instance().find(statement.name)) {
      command->run(in, statement.arguments);
    } else if (ostrel::BuiltinLibrary* library = in.libraryWithBuiltin(statement.name)) {
      callBuiltin(in, *library, statement);
    } else {
      throw std::runtime_error("Unrecognized function or command '" + statement.name + "'.");
    }
  } catch (const std::exception& error) {
    std::cout << "Error: " << error.what() << std::endl;
  }
  std::cout.flush();
}

}  // namespace

int main(int argc, char** argv) {
  // Statements are collected here and run after the last argument is read, so a --help or an
  // unreadable script ends the program before any statement has run.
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
      // ++i consumes the file name, which would otherwise become a statement. The script's lines
      // take this place in the order: a --script f b runs a, the lines of f, then b.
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
  for (const std::string& line : lines) runLine(in, line);
  std::cout << ">> (exit) running the shutdown registry" << std::endl;
  // The interpreter still holds the loaded libraries here, as it is destroyed when main returns.
  // Failed statements do not change the exit status of 0.
  ShutdownRegistry::runShutdown();
  return 0;
}
