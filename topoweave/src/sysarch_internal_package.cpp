/*
 * Places the library's package in the interpreter's package tree and provides the C entry points
 * through which the environment loads it. Initialising builds the package once, attaches it below
 * its parent, creating absent ancestors on the way, and caches what the registry then finds under
 * the full name. The classes and functions are added together in registerContents.
 */
#include "dk/sysarch/sysarch_internal_package.h"

#include "dk/sysarch/library_entry_points.h"
#include "dk/sysarch/oi/cos_application.h"
#include "dk/sysarch/oi/cos_architecture.h"
#include "dk/sysarch/oi/cos_connectivity_resolver.h"
#include "dk/sysarch/oi/package_functions.h"

#ifndef TOPOWEAVE_BUILD_TIME
#define TOPOWEAVE_BUILD_TIME 0
#endif

namespace dk::sysarch {
namespace {

const std::string fullPackageName = "Dravnik.SystemArchitecture.internal";
// Plain variables: the environment calls the entry points one at a time.
unsigned char initialised = 0;
ocos::COSPackage* packageCache = nullptr;

const BuiltinFunction builtinFunctions[] = {nullptr};
const BuiltinTableDescriptor builtinTable = {builtinFunctions, kTopoweaveLibraryConstant, 0,
                                             TOPOWEAVE_BUILD_TIME, 0};

}  // namespace

SysarchInternalPackage::SysarchInternalPackage(const std::string& fullName) {
  // "Dravnik.SystemArchitecture.internal" splits at the last dot into parent
  // "Dravnik.SystemArchitecture" and name "internal". Without a dot the parent stays empty, which
  // attachToParent takes to mean a top-level package.
  const auto dot = fullName.rfind('.');
  if (dot == std::string::npos) {
    name = fullName;
  } else {
    name = fullName.substr(dot + 1);
    parentName = fullName.substr(0, dot);
  }
}

SysarchInternalPackage::~SysarchInternalPackage() = default;

const char* SysarchInternalPackage::getName() const { return name.c_str(); }
const char* SysarchInternalPackage::getDescription() const { return ""; }
const char* SysarchInternalPackage::getDetailedDescription() const { return ""; }
// Nothing is loaded on demand, since registerContents adds everything at once; this hook and the
// three below therefore decline.
ocos::COSPackageInfo* SysarchInternalPackage::attemptToLoadSubPackage(const char*) {
  return nullptr;
}
ocos::COSClassInfo* SysarchInternalPackage::attemptToLoadClass(const char*) { return nullptr; }
bool SysarchInternalPackage::attemptToLoadFunction(const char*) { return false; }
bool SysarchInternalPackage::attemptToLoadType(const char*) { return false; }

void SysarchInternalPackage::registerContents(ocos::PackageRegistrar& registrar) {
  registrar.addClass(new oi::CosApplication());
  registrar.addClass(new oi::CosArchitecture());
  registrar.addClass(new oi::CosConnectivityResolver());
  oi::registerPackageFunctions(registrar);
}

void SysarchInternalPackage::attachToParent() {
  if (parentName.empty()) {
    ocos::COSPackage::addPackage(this);
    return;
  }
  ocos::COSPackage* parent = ocos::COSPackage::getPackage(ocos::COSNameID(parentName));
  // Each recursive call works on a name with one dot less, so it ends at the top-level package:
  // for "A.B.C" without ancestors, "A" is added first, then "A.B" below it.
  if (parent == nullptr) {
    auto* ancestor = new SysarchInternalPackage(parentName);
    ancestor->attachToParent();
    parent = ocos::COSPackage::getPackage(ocos::COSNameID(parentName));
  }
  parent->addSubPackage(this);
}

ocos::COSPackage* getSysarchPackage() {
  if (packageCache != nullptr) return packageCache;
  auto* package = new SysarchInternalPackage(fullPackageName);
  package->attachToParent();
  ocos::COSPackage::addPackage(package);
  packageCache = ocos::COSPackage::getPackage(ocos::COSNameID(fullPackageName));
  return packageCache;
}

}  // namespace dk::sysarch

extern "C" {

void OLInitialize_topoweave() {
  if (dk::sysarch::initialised != 0) return;
  dk::sysarch::getSysarchPackage();
  // Set after the package is built, so an exception on the way leaves it 0 and the next call tries
  // again.
  dk::sysarch::initialised = 1;
}

// The packages and the initialised flag stay as they are, so while the library remains loaded a
// later initialise call returns at once.
void OLTerminate_topoweave() {}

const BuiltinTableDescriptor* QueryOLFcnTable_topoweave() { return &dk::sysarch::builtinTable; }
}
