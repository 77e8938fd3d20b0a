// LDAP filter parser: any text either parses or fails with
// std::invalid_argument; a parsed filter's text parses to an equal filter, and
// matching it against properties of every supported kind neither crashes nor
// throws.
#include <us/usLDAPFilter.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const us::ServiceProperties properties{
      {"objectclass", std::vector<std::string>{"a.B/1.0", "c.D/2.0"}},
      {"service.id", 7L},
      {"service.ranking", -3},
      {"name", std::string("pre*mid(x)")},
      {"flag", true},
      {"ratio", 2.5},
      {"count", 40u},
      {"list", std::vector<us::Any>{1, std::string("two"), false}},
      {"empty", us::Any()},
  };
  us::LDAPFilter filter;
  try {
    filter = us::LDAPFilter(text);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  const us::LDAPFilter again(filter.ToString());
  if (!(again == filter)) std::abort();
  if (filter.Match(properties) != again.Match(properties)) std::abort();
  filter.MatchCase(properties);
  return 0;
}
