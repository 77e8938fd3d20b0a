#pragma once

// The record of what the outside connector classes saw: every construction
// (with the identities of its arguments), every provider added to or removed
// from a connector, every release of an object, and every recorded call into
// the outside libraries (log control, SSL initialiser, native bridge, tick
// manager). Tests compare a whole start and stop line by line, hold weak
// pointers to the objects of one attempt to prove that none outlives it, and
// make the next construction of a class throw.
//
// Lines read:
//   construct <class>#<n>(<argument>, ...)
//   release <class>#<n>
//   add <address> <class>#<n>          (on connector <class>#<n>: see below)
//   remove <address>
//   route <path> <hop chain>           (a route added to a router)
//   unroute <path>                     (a route removed from a router)
//   call <qualified function>(<argument>, ...)
// An argument is the identity <class>#<n> of a recorded object, "null" for an
// empty pointer, "object" for an object not recorded here, a text in double
// quotes, or a number. <n> counts the constructions of the class since the
// last reset, from 1.
//
// Process-wide and thread-safe; a shared library, so every library, test and
// program sees the one record.

#include <cstddef>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "connector/address.h"
#include "connector/detail/visibility.h"

namespace connector::stand_in {

// Lifetime witness of one recorded object; a member of every recorded class.
// Constructed first in the object's constructor with the object's complete
// address, so that arguments naming the object resolve to its identity.
class CONNECTOR_VISIBLE RecordedObject {
 public:
  // Throws std::runtime_error "<class> construction failed" when a failure
  // was armed for the class (see failNextConstruction); nothing is recorded
  // then.
  RecordedObject(const char* className, const void* self, const std::string& arguments);
  ~RecordedObject();
  RecordedObject(const RecordedObject&) = delete;
  RecordedObject& operator=(const RecordedObject&) = delete;

  // Empty for an object built while recording was off.
  const std::string& identity() const;

 private:
  std::shared_ptr<const std::string> witness_;
};

struct CONNECTOR_VISIBLE LiveObject {
  std::string identity;
  // Expires when the object is destroyed.
  std::weak_ptr<const std::string> witness;
};

namespace recorder {

// While off, nothing is recorded, numbered or tracked and no failure fires,
// so that a program can run many cycles in flat memory. Off at start: the
// record is for tests, which switch it on (a test program that reads it links
// connector_recording_on).
CONNECTOR_VISIBLE void setRecording(bool on);
CONNECTOR_VISIBLE bool recording();

CONNECTOR_VISIBLE void line(const std::string& text);
CONNECTOR_VISIBLE std::vector<std::string> lines();
// Lines that begin with the prefix, in order.
CONNECTOR_VISIBLE std::vector<std::string> linesStartingWith(const std::string& prefix);
// Forgets the lines and restarts the numbering of every class. Objects alive
// across a reset keep their old identities.
CONNECTOR_VISIBLE void reset();

// <class>#<n> of the recorded object at this complete address, "object" for
// any other non-null address, "null" for null.
CONNECTOR_VISIBLE std::string identityOf(const void* completeObject);
// The objects alive now, in order of construction.
CONNECTOR_VISIBLE std::vector<LiveObject> liveObjects();

// Makes the nth construction of the class from now on (1: the next) throw.
CONNECTOR_VISIBLE void failNextConstruction(const std::string& className, int nth = 1);
// Makes the nth recorded call of the function from now on throw
// std::runtime_error "<function> failed"; the failed call is not recorded.
CONNECTOR_VISIBLE void failNextCall(const std::string& function, int nth = 1);
CONNECTOR_VISIBLE void clearFailures();
// Throws as armed by failNextCall; for recorded operations that are not
// plain calls (a connector's removal of a provider).
CONNECTOR_VISIBLE void throwIfCallFails(const std::string& function);
// The same for a fixed name: while recording is off nothing can fire, and
// the name is not even turned into a string.
inline void throwIfCallFails(const char* function) {
  if (recording()) throwIfCallFails(std::string(function));
}

// Argument rendering for construct and call lines.
template <typename T>
std::string describe(const T& value);

namespace detail {
template <typename P>
std::string describePointer(const P* pointer) {
  if (pointer == nullptr) return "null";
  if constexpr (std::is_polymorphic_v<P>) {
    return identityOf(dynamic_cast<const void*>(pointer));
  } else {
    return identityOf(static_cast<const void*>(pointer));
  }
}
template <typename T>
struct Describe {
  static std::string of(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string>) {
      return "\"" + std::string(value) + "\"";
    } else if constexpr (std::is_same_v<T, bool>) {
      return value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<T>) {
      std::ostringstream out;
      out << value;
      return out.str();
    } else {
      return "value";
    }
  }
};
// A hop chain: [first -> second -> ...]; [] when empty.
template <>
struct Describe<Address> {
  static std::string of(const Address& value) { return "[" + value.toString() + "]"; }
};
// Wide texts of the stand-ins are ASCII: narrowed character by character.
template <>
struct Describe<std::wstring> {
  static std::string of(const std::wstring& value) {
    std::string narrow;
    for (wchar_t c : value) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return "\"" + narrow + "\"";
  }
};
// Tables and maps: {key: value; key: value} in their own order.
template <typename Entries>
std::string describeEntries(const Entries& entries);
template <typename V>
struct Describe<std::vector<std::pair<std::string, V>>> {
  static std::string of(const std::vector<std::pair<std::string, V>>& value) {
    return describeEntries(value);
  }
};
template <typename V, typename C>
struct Describe<std::map<std::string, V, C>> {
  static std::string of(const std::map<std::string, V, C>& value) { return describeEntries(value); }
};
template <typename P>
struct Describe<std::shared_ptr<P>> {
  static std::string of(const std::shared_ptr<P>& value) { return describePointer(value.get()); }
};
template <typename P>
struct Describe<boost::shared_ptr<P>> {
  static std::string of(const boost::shared_ptr<P>& value) { return describePointer(value.get()); }
};
}  // namespace detail

template <typename T>
std::string describe(const T& value) {
  return detail::Describe<std::decay_t<T>>::of(value);
}

template <typename Entries>
std::string detail::describeEntries(const Entries& entries) {
  std::string out = "{";
  for (const auto& [key, value] : entries) {
    if (out.size() > 1) out += "; ";
    out += describe(key) + ": " + describe(value);
  }
  return out + "}";
}

template <typename... Args>
std::string describeAll(const Args&... args) {
  std::string out;
  ((out += (out.empty() ? "" : ", ") + describe(args)), ...);
  return out;
}

// Records "call <function>(<arguments>)".
template <typename... Args>
void call(const char* function, const Args&... args) {
  if (!recording()) return;
  throwIfCallFails(function);
  line(std::string("call ") + function + "(" + describeAll(args...) + ")");
}

}  // namespace recorder
}  // namespace connector::stand_in
