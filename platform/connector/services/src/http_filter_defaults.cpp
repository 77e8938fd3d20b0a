#include "connector/stand_in/http_filter_defaults.h"

namespace connector::stand_in {

// Built once: a copy of a std::regex shares its compiled automaton, so every
// start gets its lists without compiling them again.

std::vector<std::regex> PathFilterDefaults::defaultWhiteList() {
  static const std::vector<std::regex> list = {std::regex("^/[A-Za-z0-9_./-]*$")};
  return list;
}

std::vector<std::regex> LocalHostFilterDefaults::defaultWhiteList() {
  static const std::vector<std::regex> list = {
      std::regex("^localhost$"), std::regex("^127\\.0\\.0\\.1$"), std::regex("^::1$")};
  return list;
}

std::vector<HeaderRule> ResponseHeaderDefaults::defaultHeaderRules() {
  static const std::vector<HeaderRule> rules = {
      {std::regex(".*"), HeaderMultimap{{"X-Content-Type-Options", "nosniff"}}}};
  return rules;
}

}  // namespace connector::stand_in
