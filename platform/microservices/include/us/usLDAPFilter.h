// LDAP-style filters over service properties, as RFC 1960 writes them:
//   (key=value)  (key=*)  (key=pre*mid*end)  (key<=v)  (key>=v)  (key~=v)
//   (&(a=1)(b=2))  (|(a=1)(a=2))  (!(a=1))
// Keys are matched without regard to case. A value is compared by the
// property's type: numbers numerically, bool as "true"/"false" in any case,
// strings exactly (~= ignoring case and blanks), a vector when any element
// matches; other types by their Any::ToString text. Inside a value a
// backslash escapes the next character ("\*", "\(", "\)", "\\").
#pragma once

#include <memory>
#include <string>

#include "usServiceProperties.h"

namespace us {

class ServiceReferenceBase;
namespace detail {
struct FilterNode;
class Properties;
}  // namespace detail

class LDAPFilter {
 public:
  // A null filter: false in a boolean context, matches nothing.
  LDAPFilter();
  // Parses `filter`. A malformed one throws std::invalid_argument whose text
  // reads: Invalid LDAP filter "<filter>": <what is wrong> at position <n>
  // (n counts characters from 0). Nesting deeper than 256 is refused too.
  explicit LDAPFilter(const std::string& filter);
  ~LDAPFilter();
  LDAPFilter(const LDAPFilter&);
  LDAPFilter& operator=(const LDAPFilter&);

  bool Match(const ServiceReferenceBase& reference) const;
  // Keys of `dictionary` matched without regard to case.
  bool Match(const ServiceProperties& dictionary) const;
  // Keys of `dictionary` matched exactly.
  bool MatchCase(const ServiceProperties& dictionary) const;

  // The normalised text of the filter (keys in lower case).
  std::string ToString() const;

  explicit operator bool() const { return static_cast<bool>(root_); }
  bool operator==(const LDAPFilter& other) const;

  // For the framework: match against its own property store.
  bool MatchLookup(const detail::Properties& properties) const;

 private:
  std::shared_ptr<const detail::FilterNode> root_;
};

std::ostream& operator<<(std::ostream& os, const LDAPFilter& filter);

}  // namespace us
