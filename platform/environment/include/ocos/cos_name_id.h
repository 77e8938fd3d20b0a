#pragma once

#include <string>

namespace ocos {

// The full, dotted name of a package, class or function of the class system
// ("Dravnik.SystemArchitecture.internal.ApplicationManager").
class COSNameID {
 public:
  explicit COSNameID(std::string fullName) : name_(std::move(fullName)) {}
  explicit COSNameID(const char* fullName) : name_(fullName != nullptr ? fullName : "") {}
  const std::string& str() const { return name_; }
  friend bool operator==(const COSNameID& a, const COSNameID& b) { return a.name_ == b.name_; }

 private:
  std::string name_;
};

}  // namespace ocos
