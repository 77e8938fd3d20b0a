#pragma once

// Readable type names for the texts the connector emits, in the one form that
// every library writes and that peers and tests compare exactly. Pure
// functions of the type information: safe from any thread.

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace connector::detail {

// Readable type names for the texts the connector emits (delivery errors and
// the like), in the one form every library and peer compares against:
//
//   class connector::ServiceMessage<class connector::session::v1::SessionServiceProvider>
//
// Every class type is written as the word "class", a blank and its fully
// qualified name; template arguments follow the same rule between angle
// brackets, separated by a comma without a blank, with no blank before a
// closing bracket. Fundamental types and non-type arguments stay bare ("int",
// "3"). The platform's type information does not tell a struct or an
// enumeration from a class, so those are written as classes too.

// Rewrites a name in the demangler's form ("a::B<a::C, int>") into the form
// above ("class a::B<class a::C,int>").
inline std::string formatDemangledTypeName(std::string_view demangled) {
  static constexpr std::string_view kFundamental[] = {
      "void",     "bool",     "char", "wchar_t", "char8_t",  "char16_t", "char32_t",
      "short",    "int",      "long", "signed",  "unsigned", "float",    "double",
      "__int128", "decltype", "true", "false",   "const",    "volatile"};
  auto isIdentifierChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  auto namesClass = [&](std::string_view rest) {
    if (rest.starts_with("(anonymous namespace)")) return true;
    size_t length = 0;
    while (length < rest.size() && isIdentifierChar(rest[length])) ++length;
    if (length == 0 || (rest[0] >= '0' && rest[0] <= '9')) return false;
    std::string_view word = rest.substr(0, length);
    for (std::string_view fundamental : kFundamental) {
      if (word == fundamental) return false;
    }
    return true;
  };
  auto skipBlanks = [&](size_t i) {
    while (i < demangled.size() && demangled[i] == ' ') ++i;
    return i;
  };

  std::string out;
  out.reserve(demangled.size() + 32);
  bool atTypeStart = true;
  size_t i = 0;
  while (i < demangled.size()) {
    if (atTypeStart) {
      i = skipBlanks(i);
      if (namesClass(demangled.substr(i))) out += "class ";
      atTypeStart = false;
      continue;
    }
    char c = demangled[i];
    if (c == '<' || c == ',') {
      out += c;
      ++i;
      atTypeStart = true;
    } else if (c == ' ' && skipBlanks(i) < demangled.size() && demangled[skipBlanks(i)] == '>') {
      i = skipBlanks(i);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The readable name of a type, from its type information. A name the
// demangler cannot read is returned as the platform gives it.
inline std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status != 0 || demangled == nullptr) return type.name();
  return formatDemangledTypeName(demangled.get());
}

template <class T>
std::string typeName() {
  return typeName(typeid(T));
}

}  // namespace connector::detail
