#pragma once

// The interpreter package of this library and the call that adds it to the
// class system. The interpreter's thread only; a package added belongs to the
// class system.

#include <string>

#include "dk/sysarch/topoweave_export.h"
#include "ocos/cos_package.h"

namespace dk::sysarch {

// Description of an interpreter package of this library. Every instance,
// whatever its name, registers the same contents: the classes
// ApplicationManager, Architecture and ConnResolver and the functions
// deriveSystemArchitecture and getArchDataModel. Allocated with the package
// allocator; the class system owns it once it is added.
class TOPOWEAVE_API SysarchInternalPackage : public ocos::COSPackageInfo {
 public:
  // Splits `fullName` at its last '.': the package's own name after it, the
  // parent's full name before it (empty without a '.').
  explicit SysarchInternalPackage(const std::string& fullName);
  ~SysarchInternalPackage() override;

  const char* getName() const override;
  const char* getDescription() const override;
  const char* getDetailedDescription() const override;
  ocos::COSPackageInfo* attemptToLoadSubPackage(const char* name) override;
  ocos::COSClassInfo* attemptToLoadClass(const char* name) override;
  bool attemptToLoadFunction(const char* name) override;
  bool attemptToLoadType(const char* name) override;
  void registerContents(ocos::PackageRegistrar& registrar) override;

  // Adds this package to the class system: at top level without a parent
  // name, otherwise below its parent, registering missing ancestors first
  // (outermost first), each a new SysarchInternalPackage.
  void attachToParent();

  const std::string& getParentName() const { return parentName; }

 private:
  std::string name;
  std::string parentName;
};

// The class system's package "Dravnik.SystemArchitecture.internal", added
// on the first call; later calls answer the cached package.
TOPOWEAVE_API ocos::COSPackage* getSysarchPackage();

}  // namespace dk::sysarch
