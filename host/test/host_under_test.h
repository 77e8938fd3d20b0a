#pragma once

// The host as the tests reach it: only through its exported table, either
// linked in or loaded with dlopen from the file QUILLMERE_LOAD_BY_NAME names,
// so the same cases run both ways.

#include <memory>
#include <string>
#include <vector>

#include "ostrel/builtin_table.h"
#include "qx/qx_array.h"

namespace host_test {

enum Builtin : int {
  kStart = 0,
  kStop = 1,
  kStartBundle = 2,
  kStartAllBundles = 3,
  kStopBundle = 4,
  kStopAllBundles = 5,
  kLoadService = 6,
  kLoadAllServices = 7,
  kUnloadService = 8,
  kUnloadAllServices = 9,
  kReload = 10,
  kRestartBundle = 11,
  kListAllBundleNames = 12,
  kListAllServiceNames = 13,
  kPrintAllBundles = 14,
  kPrintBundleProperties = 15,
  kPrintBundleServices = 16,
  kPrintAllServices = 17,
  kPrintServiceProperties = 18,
  kExecuteCommand = 19,
  kListCommands = 20,
  kSetLogDestination = 21,
  kSetLogSpecification = 22,
};

const BuiltinTableDescriptor* hostTable();

// What one built-in call did.
struct CallResult {
  bool threw = false;
  std::string error;        // what() of the exception, when one left the call
  std::string errorOutput;  // what the call wrote to standard error
  matrix::unique_array slot0;
};

// Calls the built-in with one output slot and these inputs; `inputCount`
// below the number of inputs passes fewer than the array holds.
CallResult call(int index, const std::vector<const qxArray*>& inputs = {}, int inputCount = -1);

// Calls the built-in without capturing standard error and returns whether
// it threw; for a death-test child, where the test's own capture is taken,
// and for calls from several threads at once (one capture per process).
bool callUncaptured(int index);

// Starts or stops through the built-ins and asserts nothing left the call.
void start();
void stop();

matrix::unique_array text(const std::string& value);
matrix::unique_array number(double value);
matrix::unique_array cellOfTexts(const std::vector<std::string>& values);

}  // namespace host_test
