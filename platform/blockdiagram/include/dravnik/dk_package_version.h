#pragma once

#include <compare>
#include <cstdint>
#include <string>

// A release of the tool. Packages record the release they were saved for;
// saving for an older release leaves out what that release cannot read.
class DravnikVersion {
 public:
  constexpr explicit DravnikVersion(std::int32_t release) : release_(release) {}

  static DravnikVersion getCurrent();

  std::int32_t getRelease() const { return release_; }
  std::string toString() const;

  friend constexpr auto operator<=>(const DravnikVersion&, const DravnikVersion&) = default;

 private:
  std::int32_t release_;
};
