#pragma once

// A library of built-ins loaded by name, the way the environment loads one:
// lib<name>.so through dlopen, its table from QueryOLFcnTable_<name>, and its
// built-ins known by position, named through the program's own name table.

#include <memory>
#include <string>
#include <vector>

#include "ostrel/builtin_table.h"
#include "qx/qx_array.h"

namespace ostrel {

// The built-in names of each library this program knows, in index order.
// Empty for a library with no built-ins; null for a library not known.
const std::vector<std::string>* builtinNames(const std::string& library);

class BuiltinLibrary {
 public:
  // Loads and checks the library. Throws std::runtime_error with the reason:
  // the loader's message, a missing table function, or a descriptor whose
  // count or null end does not match the names known for the library.
  explicit BuiltinLibrary(const std::string& name);
  ~BuiltinLibrary();
  BuiltinLibrary(const BuiltinLibrary&) = delete;
  BuiltinLibrary& operator=(const BuiltinLibrary&) = delete;

  const std::string& name() const { return name_; }
  const BuiltinTableDescriptor& descriptor() const { return *descriptor_; }
  bool hasBuiltin(const std::string& builtin) const;

  // Calls the built-in with one output slot; returns what it stored there
  // (null when it stored nothing). Exceptions of the built-in pass through.
  matrix::unique_array call(const std::string& builtin,
                            const std::vector<const qxArray*>& inputs) const;

 private:
  std::string name_;
  void* handle_ = nullptr;
  const BuiltinTableDescriptor* descriptor_ = nullptr;
  const std::vector<std::string>* names_ = nullptr;
};

}  // namespace ostrel
