#pragma once

// The commands of the environment program, in one table that any source
// file of the program can extend without touching main.cpp:
//
//   // my_commands.cpp, listed in ostrel's sources or in an object library
//   // that ostrel links (platform/environment/CMakeLists.txt):
//   #include "command_table.h"
//   namespace {
//   void listThings(ostrel::Interpreter& in, const std::vector<ostrel::Value>& args) {
//     in.out() << "...\n";        // throw std::exception to report an error
//   }
//   const ostrel::CommandRegistrar kListThings{
//       {"things", "things [name]", "Lists the things.", &listThings}};
//   }  // namespace
//
// A registered command is found by its name before any built-in of a loaded
// library; names are unique (a second registration of a name aborts the
// program at start with a message).

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "builtin_library.h"

namespace ostrel {

// An argument as written: a text ('it''s' or a bare word), a number, or a
// cell of arguments ({'a', 2}).
struct Value {
  std::variant<std::string, double, std::vector<Value>> data;
};

class Interpreter {
 public:
  explicit Interpreter(std::ostream& out) : out_(out) {}

  std::ostream& out() { return out_; }
  // Libraries loaded so far, by the name they were loaded under.
  std::map<std::string, std::unique_ptr<BuiltinLibrary>>& libraries() { return libraries_; }
  // The loaded library that has a built-in of this name, or null.
  BuiltinLibrary* libraryWithBuiltin(const std::string& name);

 private:
  std::ostream& out_;
  std::map<std::string, std::unique_ptr<BuiltinLibrary>> libraries_;
};

struct Command {
  std::string name;
  std::string usage;
  std::string help;
  std::function<void(Interpreter&, const std::vector<Value>&)> run;
};

class CommandTable {
 public:
  static CommandTable& instance();
  void add(Command command);
  const Command* find(const std::string& name) const;
  // In order of name.
  std::vector<const Command*> all() const;

 private:
  std::map<std::string, Command> commands_;
};

struct CommandRegistrar {
  explicit CommandRegistrar(Command command) { CommandTable::instance().add(std::move(command)); }
};

// The text of a text argument; std::invalid_argument "<what> must be a
// text." for anything else.
const std::string& textArgument(const std::vector<Value>& args, std::size_t i, const char* what);

}  // namespace ostrel
