// The program's own commands: loading a library, switching the session
// state, and help. Built-in calls need no command: a statement whose name is
// a built-in of a loaded library calls it.

#include <stdexcept>

#include "command_table.h"
#include "ovm/ovm.h"

namespace ostrel {
namespace {

// Loads a library once per name: a second load of the same name prints a message and leaves the
// first in place.
void load(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The library name");
  if (in.libraries().count(name) != 0) {
    in.out() << name << " is already loaded.\n";
    return;
  }
  // If the constructor throws, the map is unchanged, so the same name can be tried again.
  auto library = std::make_unique<BuiltinLibrary>(name);
  // Printed before the library is moved into the map, since the local pointer is null after that.
  in.out() << "Loaded " << name << ": " << library->descriptor().count << " built-ins.\n";
  in.libraries().emplace(name, std::move(library));
}

// Maps the word to a SessionState and passes the machine along for the two states that take one.
// For example, ready sets ReadyWithVM with vm, while no-vm sets ReadyWithoutVM without it.
void session(Interpreter& in, const std::vector<Value>& args) {
  using ovm::stand_in::SessionState;
  const std::string& state = textArgument(args, 0, "The session state");
  boost::shared_ptr<ovm::OVM> vm(new ovm::OVM("local"));
  if (state == "none") {
    ovm::stand_in::setSessionState(SessionState::NoSession);
  } else if (state == "not-ready") {
    ovm::stand_in::setSessionState(SessionState::NotReady, vm);
  } else if (state == "no-vm") {
    ovm::stand_in::setSessionState(SessionState::ReadyWithoutVM);
  } else if (state == "ready") {
    ovm::stand_in::setSessionState(SessionState::ReadyWithVM, vm);
  } else {
    // An unknown word throws before the session state is touched and before the line below reports
    // a change.
    throw std::invalid_argument("The session state must be none, not-ready, no-vm or ready.");
  }
  in.out() << "Session state: " << state << ".\n";
}

void help(Interpreter& in, const std::vector<Value>&) {
  // Reads the table itself, so a command registered in another source file is listed without a
  // change here.
  for (const Command* command : CommandTable::instance().all()) {
    in.out() << "  " << command->usage << "\n      " << command->help << "\n";
  }
  // The map is sorted, so libraries appear in order of name and not in the order they were loaded.
  for (const auto& [name, library] : in.libraries()) {
    in.out() << "  built-ins of " << name << ":";
    for (const std::string& builtin : *builtinNames(name)) in.out() << " " << builtin;
    in.out() << "\n";
  }
}

const CommandRegistrar kLoad{
    {"load", "load <library>", "Loads lib<library>.so and reads its built-in table.", &load}};
const CommandRegistrar kSession{
    {"session", "session none|not-ready|no-vm|ready",
     "Puts the process session into a state (ready: with a local virtual machine).", &session}};
const CommandRegistrar kHelp{
    {"help", "help", "Lists the commands and the built-ins of the loaded libraries.", &help}};

}  // namespace
}  // namespace ostrel
