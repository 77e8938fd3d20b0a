/*
 * Holds the commands in a map sorted by name that is filled before main runs, and gives the
 * running program its lookups by name and its check for text arguments.
 */
#include "command_table.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace ostrel {

BuiltinLibrary* Interpreter::libraryWithBuiltin(const std::string& name) {
  for (auto& [libraryName, library] : libraries_) {
    if (library->hasBuiltin(name)) return library.get();
  }
  return nullptr;
}

CommandTable& CommandTable::instance() {
  // Created on first use, so a registrar in another source file can add to it during static
  // initialization, whatever order the files are initialized in.
  static CommandTable table;
  return table;
}

void CommandTable::add(Command command) {
  // Copied first because command is moved from in the next statement, and the message still needs
  // the name.
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    std::cerr << "ostrel: the command " << name << " is registered twice" << std::endl;
    std::abort();
  }
}

const Command* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<const Command*> CommandTable::all() const {
  std::vector<const Command*> out;
  for (const auto& [name, command] : commands_) out.push_back(&command);
  return out;
}

const std::string& textArgument(const std::vector<Value>& args, std::size_t i, const char* what) {
  // An index past the end and a value of another type both give null, and so the same error. The
  // reference returned below points into args.
  const std::string* text = i < args.size() ? std::get_if<std::string>(&args[i].data) : nullptr;
  if (text == nullptr) throw std::invalid_argument(std::string(what) + " must be a text.");
  return *text;
}

}  // namespace ostrel
