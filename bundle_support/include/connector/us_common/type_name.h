#pragma once

// The type names that the bundle support's error texts carry, for example
// "class connector::Connector". Safe from any thread.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace connector::us_common {

namespace detail {

// The demangled name with the word "class" before every type name and no
// blank after the commas between template arguments, the form that error
// texts use for types ("class a::B<class a::C,class a::D>"). Every type that
// the support names is a class, so each name gets the word.
inline std::string classTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  const std::string plain = status == 0 ? demangled.get() : type.name();
  std::string out = "class ";
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    out += c;
    if (c == '<' || c == ',') {
      if (c == ',' && i + 1 < plain.size() && plain[i + 1] == ' ') ++i;
      out += "class ";
    }
  }
  return out;
}

}  // namespace detail

// The type name of T as error texts write it, for example
// "class connector::configuration::Configuration".
template <typename T>
const std::string& typeName() {
  static const std::string name = detail::classTypeName(typeid(T));
  return name;
}

}  // namespace connector::us_common
