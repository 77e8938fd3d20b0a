#include "connector/stand_in/http_filter_defaults.h"

namespace connector::stand_in {

std::vector<std::regex> PathFilterDefaults::defaultWhiteList() {
  std::vector<std::regex> list;
  list.emplace_back("^/[A-Za-z0-9_./-]*$");
  return list;
}

std::vector<std::regex> LocalHostFilterDefaults::defaultWhiteList() {
  std::vector<std::regex> list;
  list.emplace_back("^localhost$");
  list.emplace_back("^127\\.0\\.0\\.1$");
  list.emplace_back("^::1$");
  return list;
}

std::vector<HeaderRule> ResponseHeaderDefaults::defaultHeaderRules() {
  std::vector<HeaderRule> rules;
  rules.emplace_back(std::regex(".*"), HeaderMultimap{{"X-Content-Type-Options", "nosniff"}});
  return rules;
}

}  // namespace connector::stand_in
