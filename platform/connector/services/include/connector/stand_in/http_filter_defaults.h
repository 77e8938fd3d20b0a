#pragma once

// The default lists of the HTTP filters, as static functions that the filter
// classes of outside_classes.def inherit (the host asks the classes for
// them). The stand-in filters let every request through, so the contents
// only need to be plausible.

#include <regex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "connector/detail/visibility.h"

namespace connector::stand_in {

using HeaderMultimap = std::unordered_multimap<std::string, std::string>;
using HeaderRule = std::pair<std::regex, HeaderMultimap>;

struct CONNECTOR_VISIBLE PathFilterDefaults {
  // Request paths the path filter lets through.
  static std::vector<std::regex> defaultWhiteList();
};

struct CONNECTOR_VISIBLE LocalHostFilterDefaults {
  // Peer hosts the localhost filter lets through.
  static std::vector<std::regex> defaultWhiteList();
};

struct CONNECTOR_VISIBLE ResponseHeaderDefaults {
  // Headers added to the replies for the paths that match.
  static std::vector<HeaderRule> defaultHeaderRules();
};

}  // namespace connector::stand_in
