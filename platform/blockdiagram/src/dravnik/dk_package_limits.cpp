/*
 * Screens a manifest's raw text before it is parsed, checking the encoding first and the JSON
 * bounds second.
 */
#include "dk_package_limits.h"

#include "../common/json_text_scan.h"
#include "../kf/utf8.h"

namespace dk_detail {
namespace {

constexpr std::size_t kManifestDepth = 8;

}  // namespace

std::string findManifestFault(const std::string& manifest, const dksPackageReadLimits& limits) {
  if (!kf::zero::detail::isValidUtf8(manifest)) return "manifest is not valid UTF-8";
  const std::string fault =
      findJsonTextFault(manifest, {kManifestDepth, limits.maxManifestTextBytes});
  // An empty result means no fault, so it stays without the prefix.
  return fault.empty() ? fault : "manifest: " + fault;
}

}  // namespace dk_detail
