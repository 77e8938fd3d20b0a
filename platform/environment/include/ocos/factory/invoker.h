#pragma once

#include <any>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx/qx_array.h"

namespace ocos::factory {

// Errors the class factory raises: a missing or released object, a wrong
// argument, an unknown class or member.
class FactoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The interpreter client on whose behalf a member runs.
class Client {};

// One input of a member as the invoker receives it: "double scalar" inputs
// arrive as `number`, "logical scalar" inputs as `word` (nonzero for true),
// every other input (objects, "char") as `array`.
struct InputValue {
  const qxArray* array = nullptr;
  double number = 0;
  std::uint32_t word = 0;
};

// What an invoker is bound to: the native operation it calls.
class InvokerData {
 public:
  InvokerData() = default;
  template <class F>
  explicit InvokerData(F operation) : operation_(std::move(operation)) {}
  // The bound operation as a `F`; FactoryError when it is of another type.
  template <class F>
  const F& get() const {
    const F* f = std::any_cast<F>(&operation_);
    if (f == nullptr) throw FactoryError("Invoker bound to an operation of another type");
    return *f;
  }

 private:
  std::any operation_;
};

namespace impl {

// Result type, self type (empty for constructors and functions) and argument
// types, each an interpreter class name or one of "char", "double scalar",
// "logical scalar", "void".
struct Signature {
  std::string resultType;
  std::string selfType;
  std::vector<std::string> argumentTypes;
};

// The invoker form: the invoker data, the client, the output count (which a
// member with a result sets to 1 when it was 0), the output slots (the
// member stores a new array in slot 0; the interpreter owns it from then),
// the input count and the inputs (input 0 is the self object of a method).
using InvokeFunction = void (*)(const InvokerData& data, Client& client, int& nlhs, qxArray* plhs[],
                                int nrhs, const InputValue prhs[]);

class Invoker {
 public:
  Invoker() = default;
  Invoker(InvokeFunction function, InvokerData data)
      : function_(function), data_(std::move(data)) {}

  static Signature createSignature(std::string resultType, std::string selfType,
                                   std::vector<std::string> argumentTypes);

  void invoke(Client& client, int& nlhs, qxArray* plhs[], int nrhs, const InputValue prhs[]) const;
  const InvokerData& getData() const { return data_; }

 private:
  InvokeFunction function_ = nullptr;
  InvokerData data_;
};

// The factory's check of a method's self object: FactoryError "Invalid
// object: it was released or is not of the method's class" for null.
void validateSelfPointer(const void* self);

}  // namespace impl
}  // namespace ocos::factory
