/*
 * Turns type names into readable text, writes strings as JSON literals and builds the message of a
 * failed cast from two demangled names.
 */
#include <cxxabi.h>

#include <cstdlib>
#include <iomanip>
#include <memory>

#include "us/usAny.h"

namespace us::detail {

std::string demangle(const std::type_info& type) {
  int status = 0;
  // The demangler returns malloc'd memory, so the deleter must be std::free. When it fails, the
  // raw type name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void jsonQuote(std::ostream& os, const std::string& text) {
  os << '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        os << "\\\"";
        break;
      case '\\':
        os << "\\\\";
        break;
      case '\n':
        os << "\\n";
        break;
      case '\r':
        os << "\\r";
        break;
      case '\t':
        os << "\\t";
        break;
      default:
        if (c < 0x20) {
          os << "\\u" << std::hex << std::setw(4) << std::setfill('0') << static_cast<int>(c)
             << std::dec << std::setfill(' ');
        } else {
          os << c;
        }
    }
  }
  os << '"';
}

void throwBadAnyCast(const std::type_info& from, const std::type_info& to) {
  throw BadAnyCastException("any_cast: the Any holds " +
                            (from == typeid(void) ? std::string("nothing") : demangle(from)) +
                            ", not " + demangle(to));
}

}  // namespace us::detail
