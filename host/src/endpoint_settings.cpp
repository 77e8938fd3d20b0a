/*
 * Decides which address an outside service is reached at. readEndpoint takes the environment
 * variable and has endpointProblem test it; the first rule broken supplies the reason, which is
 * returned as a refusal text together with the default address.
 */
#include "endpoint_settings.h"

#include <cstdlib>

namespace quillmere {

std::optional<std::string> endpointProblem(const std::string& address, const char* requiredPath) {
  static const std::string kScheme = "https://";
  // Unsigned, so that bytes from 0x80 up do not turn negative and count as control characters.
  for (unsigned char c : address) {
    if (c <= ' ' || c == 0x7f) return "contains a blank or control character";
  }
  if (address.compare(0, kScheme.size(), kScheme) != 0) return "is not an https address";
  const std::size_t hostStart = kScheme.size();
  const std::size_t pathStart = address.find('/', hostStart);
  const std::string authority = address.substr(hostStart, pathStart - hostStart);
  if (authority.find('@') != std::string::npos) return "carries user information";
  if (authority.empty() || authority.front() == ':') return "names no host";
  if (address.find_first_of("?#") != std::string::npos) return "carries a query or fragment";
  const std::string path = pathStart == std::string::npos ? "" : address.substr(pathStart);
  // An exact match: "/pvx/" is refused where "/pvx" is required.
  if (requiredPath && path != requiredPath) {
    return std::string("does not have the path \"") + requiredPath + "\"";
  }
  return std::nullopt;
}

EndpointValue readEndpoint(const EndpointSetting& setting) {
  const char* value = std::getenv(setting.variable);
  if (!value) return {setting.defaultValue, std::nullopt};
  // A variable that is set but empty lands here too and is refused as not an https address.
  if (auto problem = endpointProblem(value, setting.requiredPath)) {
    return {setting.defaultValue, std::string("Setting ") + setting.variable + " ignored: it " +
                                      *problem + "; the default endpoint is used"};
  }
  return {value, std::nullopt};
}

}  // namespace quillmere
