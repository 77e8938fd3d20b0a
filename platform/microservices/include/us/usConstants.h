// Property keys and values the framework itself sets or reads.
#pragma once

namespace us {
namespace Constants {

// Interface ids of a service, a std::vector<std::string>, set by the framework.
inline constexpr const char* OBJECTCLASS = "objectclass";
// A long, set by the framework: increasing, never reused within a process.
inline constexpr const char* SERVICE_ID = "service.id";
// An int given by the registrant; higher ranks first (default 0).
inline constexpr const char* SERVICE_RANKING = "service.ranking";
// A std::string, set by the framework: SCOPE_SINGLETON, or SCOPE_BUNDLE for a
// service factory.
inline constexpr const char* SERVICE_SCOPE = "service.scope";
inline constexpr const char* SCOPE_SINGLETON = "singleton";
inline constexpr const char* SCOPE_BUNDLE = "bundle";
// Symbolic name of the framework's own bundle.
inline constexpr const char* SYSTEM_BUNDLE_SYMBOLICNAME = "system_bundle";
inline constexpr const char* SYSTEM_BUNDLE_LOCATION = "System Bundle";

}  // namespace Constants
}  // namespace us
