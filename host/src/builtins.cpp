// The 23 built-ins the environment calls, and the table it finds them by.
// Every built-in runs under builtinMutex for its whole call and catches
// nothing: errors of start, stop, argument reading and the unsupported
// operations reach the interpreter unchanged.

#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "builtins.h"
#include "connector/common/log_control.h"
#include "connector_lifecycle.h"
#include "fl/i18n.h"
#include "ostrel/builtin_table.h"
#include "qx/qx_array.h"

namespace quillmere {
namespace {

// Serialises every built-in; plain, since no built-in calls another.
std::mutex builtinMutex;

// Micro-services mode is switched off in this host: the bundle and service
// built-ins start the connector and then refuse.
[[noreturn]] void failUnsupported() {
  throw std::runtime_error("CppMicroServices is not enabled so this method isn't supported.");
}

// Input i when it was passed; null for a missing input, so nothing past the
// count is ever read.
const qxArray* input(int inputCount, const qxArray* inputs[], int i) {
  return i < inputCount && inputs != nullptr ? inputs[i] : nullptr;
}

// The text of input i. A missing input is an error that names what was
// expected; an input that is there is read by the array reader, whose own
// error leaves the built-in when it is not text.
std::string readText(int inputCount, const qxArray* inputs[], int i, const char* what) {
  const qxArray* array = input(inputCount, inputs, i);
  if (array == nullptr) throw std::invalid_argument(std::string(what) + " must be a string.");
  return matrix::get_string(array);
}

void storeEmptyText(qxArray* outputs[]) {
  if (outputs != nullptr) outputs[0] = matrix::to_ostrel(matrix::create("", 0));
}

}  // namespace

// The bundle or service name of input 0. A missing or non-text name is
// reported and read as empty; the name reader never fails.
std::string readNameArgument(int inputCount, const qxArray* inputs[]) {
  const qxArray* name = input(inputCount, inputs, 0);
  if (qxIsChar(name)) return matrix::get_string(name);
  std::cerr << "Name must be a string." << std::endl;
  return std::string();
}

namespace {

// The shapes of the built-in bodies, one frame each.
template <void (*Action)()>
void run(int, qxArray*[], int, const qxArray*[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  Action();
}

void startThenRefuse(int, qxArray*[], int, const qxArray*[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  startConnector();
  failUnsupported();
}

void startReadNameThenRefuse(int, qxArray*[], int inputCount, const qxArray* inputs[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  startConnector();
  readNameArgument(inputCount, inputs);
  failUnsupported();
}

void connectorExecuteCommand(int, qxArray* outputs[], int inputCount, const qxArray* inputs[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  startConnector();
  fl::i18n::converter<char, wchar_t> converter = fl::i18n::codecvt_ustring_to_string("UTF-8", true);
  std::string command = readText(inputCount, inputs, 0, "Command");
  const qxArray* argumentCell = input(inputCount, inputs, 1);
  if (!qxIsCell(argumentCell)) {
    throw std::invalid_argument("Command arguments must be a cell array.");
  }
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < qxGetNumberOfElements(argumentCell); ++i) {
    arguments.push_back(matrix::get_string(qxGetCell(argumentCell, i), converter));
  }
  // No administration service is attached to the built-ins: the command is
  // not run and its answer is empty.
  storeEmptyText(outputs);
}

void connectorListCommands(int, qxArray* outputs[], int, const qxArray*[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  startConnector();
  storeEmptyText(outputs);
}

void connectorSetLogDestination(int, qxArray*[], int inputCount, const qxArray* inputs[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  connector::common::setLogDestination(readText(inputCount, inputs, 0, "Log destination"));
}

void connectorSetLogSpecification(int, qxArray*[], int inputCount, const qxArray* inputs[]) {
  std::lock_guard<std::mutex> lock(builtinMutex);
  connector::common::setLogSpecification(readText(inputCount, inputs, 0, "Log specification"));
}

}  // namespace

// By index; the environment knows the built-ins only by position.
constexpr BuiltinFunction kBuiltins[kBuiltinCount + 1] = {
    &run<startConnector>,           // 0 connectorStart
    &run<stopConnector>,            // 1 connectorStop
    &startReadNameThenRefuse,       // 2 connectorStartBundle
    &run<startConnector>,           // 3 connectorStartAllBundles
    &startReadNameThenRefuse,       // 4 connectorStopBundle
    &run<stopConnector>,            // 5 connectorStopAllBundles
    &startReadNameThenRefuse,       // 6 connectorLoadService
    &run<startConnector>,           // 7 connectorLoadAllServices
    &startReadNameThenRefuse,       // 8 connectorUnloadService
    &run<stopConnector>,            // 9 connectorUnloadAllServices
    &startThenRefuse,               // 10 connectorReload
    &startReadNameThenRefuse,       // 11 connectorRestartBundle
    &startThenRefuse,               // 12 connectorListAllBundleNames
    &startThenRefuse,               // 13 connectorListAllServiceNames
    &startThenRefuse,               // 14 connectorPrintAllBundles
    &startReadNameThenRefuse,       // 15 connectorPrintBundleProperties
    &startReadNameThenRefuse,       // 16 connectorPrintBundleServices
    &startThenRefuse,               // 17 connectorPrintAllServices
    &startReadNameThenRefuse,       // 18 connectorPrintServiceProperties
    &connectorExecuteCommand,       // 19
    &connectorListCommands,         // 20
    &connectorSetLogDestination,    // 21
    &connectorSetLogSpecification,  // 22
    nullptr,
};

}  // namespace quillmere
