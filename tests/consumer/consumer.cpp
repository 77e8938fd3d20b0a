// A program of another project that uses the libraries as they are handed
// over: it seals and opens a text with orbisan, and loads quillmere the way
// the environment does (by file, not linked) and reads its built-in table.
// Prints where each library was loaded from, so that the test can tell the
// installed copies from those of the build.
#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "connector/common/data_buffer.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "ostrel/builtin_table.h"

namespace {

namespace pairing_key = connector::pairing_key;
using connector::common::DataBuffer;

std::string loadedFrom(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
  return info.dli_fname;
}

void sealAndOpen() {
  const std::string key = "consumer-key";
  const std::string text = R"({"messages":{"Echo":[{"content":"hello"}]}})";
  const std::string sealed = pairing_key::encryptWithKey(key, DataBuffer(text)).toString();
  if (sealed.empty() || sealed.find("hello") != std::string::npos) {
    throw std::runtime_error("the sealed text shows its content: " + sealed);
  }
  const std::string opened = pairing_key::decryptWithKey(key, DataBuffer(sealed)).toString();
  if (opened != text) throw std::runtime_error("opened text differs: " + opened);
  try {
    pairing_key::decryptWithKey("another-key", DataBuffer(sealed));
    throw std::runtime_error("a text sealed with another key opened");
  } catch (const std::invalid_argument& e) {
    if (std::string(e.what()) != "Pairing key mismatch") throw;
  }
  std::cout << "orbisan: sealed and opened " << text.size() << " bytes\n";
  std::cout << "orbisan from "
            << loadedFrom(reinterpret_cast<const void*>(&pairing_key::encryptWithKey)) << "\n";
}

void readBuiltinTable(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  auto query = reinterpret_cast<BuiltinTableQuery>(dlsym(handle, "QueryOLFcnTable_quillmere"));
  if (query == nullptr) throw std::runtime_error("no QueryOLFcnTable_quillmere");
  const BuiltinTableDescriptor* table = query();
  if (table == nullptr || table->count == 0) throw std::runtime_error("empty built-in table");
  for (std::uint64_t i = 0; i < table->count; ++i) {
    if (table->functions[i] == nullptr) throw std::runtime_error("missing built-in");
  }
  if (table->functions[table->count] != nullptr) throw std::runtime_error("unterminated table");
  std::cout << "quillmere: " << table->count << " built-ins\n";
  std::cout << "quillmere from " << loadedFrom(reinterpret_cast<const void*>(query)) << "\n";
  // Left loaded: the library's objects live until the process ends.
}

}  // namespace

int main() {
  try {
    sealAndOpen();
    readBuiltinTable(QUILLMERE_LIBRARY);
  } catch (const std::exception& e) {
    std::cerr << "consumer: " << e.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
