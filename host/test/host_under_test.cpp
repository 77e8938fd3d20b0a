/*
 * Gives the tests one way to call the host's built-ins, whether the host is linked in or loaded as
 * a shared library. hostTable finds the table, call runs one entry and packs error, error output
 * and result into a CallResult, and start and stop are built on call. The remaining helpers make
 * input arrays and list the registered connectors.
 */
#include "host_under_test.h"

#include "host_fixture.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"
#include "us/usServiceInterface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>

#ifndef QUILLMERE_LOAD_BY_NAME
extern "C" const BuiltinTableDescriptor* QueryOLFcnTable_quillmere();
#endif

namespace host_test {

const BuiltinTableDescriptor* hostTable() {
#ifdef QUILLMERE_LOAD_BY_NAME
  // Loaded once and not closed again, so the table stays valid for the whole run. If the loading
  // throws, the static stays uninitialised and the next call tries again.
  static const BuiltinTableDescriptor* table = [] {
    void* library = dlopen(QUILLMERE_LOAD_BY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    auto query = reinterpret_cast<BuiltinTableQuery>(dlsym(library, "QueryOLFcnTable_quillmere"));
    if (query == nullptr) throw std::runtime_error("no QueryOLFcnTable_quillmere");
    return query();
  }();
  return table;
#else
  return QueryOLFcnTable_quillmere();
#endif
}

CallResult call(int index, const std::vector<const qxArray*>& inputs, int inputCount) {
  CallResult result;
  qxArray* outputs[1] = {nullptr};
  std::vector<const qxArray*> in = inputs;
  // A negative count means all inputs; a count given explicitly may be smaller than the array.
  int count = inputCount < 0 ? static_cast<int>(in.size()) : inputCount;
  testing::internal::CaptureStderr();
  try {
    hostTable()->functions[index](1, outputs, count, in.empty() ? nullptr : in.data());
  } catch (const std::exception& error) {
    result.threw = true;
    result.error = error.what();
  }
  // Reached after a caught exception as well, so the capture ends before the next call begins its
  // own.
  result.errorOutput = testing::internal::GetCapturedStderr();
  result.slot0.reset(outputs[0]);
  return result;
}

bool callUncaptured(int index) {
  qxArray* outputs[1] = {nullptr};
  try {
    hostTable()->functions[index](1, outputs, 0, nullptr);
  } catch (const std::exception&) {
    return true;
  }
  qxDestroyArray(outputs[0]);
  return false;
}

void start() {
  CallResult result = call(kStart);
  // The assertion only leaves this helper, so a failed start marks the test as failed but the
  // caller goes on.
  ASSERT_FALSE(result.threw) << result.error;
}

void stop() {
  CallResult result = call(kStop);
  ASSERT_FALSE(result.threw) << result.error;
}

std::vector<std::shared_ptr<connector::Connector>> registeredConnectors() {
  std::vector<std::shared_ptr<connector::Connector>> connectors;
  std::shared_ptr<us::Framework> framework = foundation::cppmicroservices::getFramework();
  if (!framework) return connectors;
  us::BundleContext* context = framework->GetBundleContext();
  for (const us::ServiceReferenceU& reference : context->GetServiceReferences(kConnectorId)) {
    connectors.push_back(
        us::ExtractInterface<connector::Connector>(context->GetService(reference), kConnectorId));
  }
  return connectors;
}

matrix::unique_array text(const std::string& value) {
  return matrix::create(value.data(), value.size());
}

matrix::unique_array number(double value) { return matrix::create(value); }

matrix::unique_array cellOfTexts(const std::vector<std::string>& values) {
  matrix::unique_array cell = matrix::create_cell(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) cell->setCell(i, text(values[i]));
  return cell;
}

}  // namespace host_test
