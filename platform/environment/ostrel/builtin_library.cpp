/*
 * Loads a library of built-ins with dlopen, checks its function table and calls the built-ins by
 * name. The name table here supplies the names: the position of a name in its list is the index of
 * its function in the library's array. The constructor does all the checking, and hasBuiltin and
 * call then rely on the table without testing it again. A library that loads but fails a check is
 * closed before the error is thrown.
 */
#include "builtin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace ostrel {
namespace {

// readlink adds no terminating null, so the string is built from the returned length.
// /opt/x/bin/tool gives /opt/x/bin; a failure gives ".", which makes the fallback path relative to
// the working directory.
std::string programFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string program(path, static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

}  // namespace

const std::vector<std::string>* builtinNames(const std::string& library) {
  // Order matters: connectorStart is function 0 of quillmere, connectorStop function 1. The
  // constructor can compare only the number of names, so keep each list in the order of the
  // library's array.
  static const std::map<std::string, std::vector<std::string>> kNames = {
      {"quillmere",
       {"connectorStart",
        "connectorStop",
        "connectorStartBundle",
        "connectorStartAllBundles",
        "connectorStopBundle",
        "connectorStopAllBundles",
        "connectorLoadService",
        "connectorLoadAllServices",
        "connectorUnloadService",
        "connectorUnloadAllServices",
        "connectorReload",
        "connectorRestartBundle",
        "connectorListAllBundleNames",
        "connectorListAllServiceNames",
        "connectorPrintAllBundles",
        "connectorPrintBundleProperties",
        "connectorPrintBundleServices",
        "connectorPrintAllServices",
        "connectorPrintServiceProperties",
        "connectorExecuteCommand",
        "connectorListCommands",
        "connectorSetLogDestination",
        "connectorSetLogSpecification"}},
      {"topoweave", {}},
      {"dksession",
       {"dkOpenDiagram", "dkSavePackage", "dkOpenPackage", "dkListInterfaces", "dkCloseDiagram"}},
  };
  auto it = kNames.find(library);
  // The map is static, so the pointer stays valid and BuiltinLibrary can keep it in names_.
  return it == kNames.end() ? nullptr : &it->second;
}

BuiltinLibrary::BuiltinLibrary(const std::string& name) : name_(name) {
  names_ = builtinNames(name);
  if (names_ == nullptr) throw std::runtime_error("No built-in names are known for " + name + ".");
  std::string file = "lib" + name + ".so";
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // Copied before the second dlopen, which may replace the loader's message; the error thrown
    // below reports why the first attempt failed.
    std::string reason = dlerror();
    // The libraries sit in ../lib beside this program's folder; a sanitizer
    // runtime that wraps dlopen searches its own paths instead of ours.
    std::string beside = programFolder() + "/../lib/" + file;
    handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error("Cannot load " + file + ": " + reason);
  }
  std::string symbol = "QueryOLFcnTable_" + name;
  auto query = reinterpret_cast<BuiltinTableQuery>(dlsym(handle_, symbol.c_str()));
  // The destructor does not run when a constructor throws, so each failure from here on closes the
  // handle itself.
  if (query == nullptr) {
    dlclose(handle_);
    throw std::runtime_error(file + " has no " + symbol + ".");
  }
  descriptor_ = query();
  // The count is compared before it is used as an index. For dksession it must be 5; then
  // functions[5] must be null and functions[0] to functions[4] must not be.
  std::string fault;
  if (descriptor_ == nullptr || descriptor_->functions == nullptr) {
    fault = "no function array";
  } else if (descriptor_->count != names_->size()) {
    fault = "count " + std::to_string(descriptor_->count) + " where " +
            std::to_string(names_->size()) + " built-ins are known";
  } else if (descriptor_->functions[descriptor_->count] != nullptr) {
    fault = "no null entry after the last built-in";
  } else if (std::find(descriptor_->functions, descriptor_->functions + descriptor_->count,
                       nullptr) != descriptor_->functions + descriptor_->count) {
    fault = "a null built-in before the end";
  }
  if (!fault.empty()) {
    dlclose(handle_);
    throw std::runtime_error("The built-in table of " + name + " is not valid: " + fault + ".");
  }
}

// Never unloaded: code of the library (its shutdown object among it) stays
// reachable until the process ends, as in the environment.
BuiltinLibrary::~BuiltinLibrary() = default;

bool BuiltinLibrary::hasBuiltin(const std::string& builtin) const {
  return std::find(names_->begin(), names_->end(), builtin) != names_->end();
}

matrix::unique_array BuiltinLibrary::call(const std::string& builtin,
                                          const std::vector<const qxArray*>& inputs) const {
  auto position = std::find(names_->begin(), names_->end(), builtin);
  if (position == names_->end())
    throw std::runtime_error(name_ + " has no built-in " + builtin + ".");
  BuiltinFunction function = descriptor_->functions[position - names_->begin()];
  qxArray* outputs[1] = {nullptr};
  // The built-in takes a pointer to non-const elements, which the const vector cannot give, hence
  // the copy of the pointers.
  std::vector<const qxArray*> in = inputs;
  function(1, outputs, static_cast<int>(in.size()), in.empty() ? nullptr : in.data());
  return matrix::unique_array(outputs[0]);
}

}  // namespace ostrel
