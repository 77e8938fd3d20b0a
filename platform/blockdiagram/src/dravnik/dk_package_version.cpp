/*
 * Supplies the current release number and turns a release into text, so 26 becomes "R26".
 */
#include "dravnik/dk_package_version.h"

namespace {
constexpr std::int32_t kCurrentRelease = 26;
}

DravnikVersion DravnikVersion::getCurrent() { return DravnikVersion(kCurrentRelease); }

std::string DravnikVersion::toString() const { return "R" + std::to_string(release_); }
