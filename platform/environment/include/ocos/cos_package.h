#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ocos/cos_name_id.h"

namespace ocos {

class COSClassInfo;
namespace factory {
class FunctionInfo;
}

// What a package description registers its contents with.
class PackageRegistrar {
 public:
  virtual ~PackageRegistrar() = default;
  // Takes ownership of `info` (allocated with the class allocator).
  virtual void addClass(COSClassInfo* info) = 0;
  virtual void addFunction(factory::FunctionInfo info) = 0;
};

// Base of a package description. Allocated with the package allocator; once
// handed to the class system (addPackage, addSubPackage) the class system
// owns it and frees it once, by its deleting destructor through utFree, however
// often it was handed over.
class COSPackageInfo {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block);

  COSPackageInfo() = default;
  COSPackageInfo(const COSPackageInfo&) = delete;
  COSPackageInfo& operator=(const COSPackageInfo&) = delete;
  virtual ~COSPackageInfo();

  // The package's own name, without its parent.
  virtual const char* getName() const = 0;
  virtual const char* getDescription() const { return ""; }
  virtual const char* getDetailedDescription() const { return ""; }
  // Lazy contents: asked for a name the registered contents lack. A class
  // info returned is owned by the class system.
  virtual COSPackageInfo* attemptToLoadSubPackage(const char* name) { return nullptr; }
  virtual COSClassInfo* attemptToLoadClass(const char* name) { return nullptr; }
  virtual bool attemptToLoadFunction(const char* name) { return false; }
  virtual bool attemptToLoadType(const char* name) { return false; }
  virtual const char* getMethodSelector() const { return ""; }
  // Called once, the first time the package's classes or functions are used.
  virtual void registerContents(PackageRegistrar& registrar) {}
  virtual bool isDestructible() const { return true; }
  virtual bool isLocked() const { return false; }
  virtual const char* getH1Line() const { return ""; }
  virtual const char* getHelpText() const { return ""; }
};

// A package of the class system: a description, sub-packages, classes and
// functions. Process-wide and thread-safe.
//
// A description handed over a second time (to addPackage after it was
// attached below a parent, say) changes nothing. A second description of a
// name already taken (two callers adding the same ancestor) does not replace
// the first: the class system owns it too, and frees it with the others.
class COSPackage {
 public:
  // Adds a top-level package named after the description.
  static void addPackage(COSPackageInfo* info);
  // The package of that full name, or null.
  static COSPackage* getPackage(const COSNameID& fullName);
  // Adds a package named after the description below this one.
  void addSubPackage(COSPackageInfo* info);

  const std::string& getFullName() const { return fullName_; }
  COSPackageInfo* getInfo() const { return info_; }

  // Contents; the first call of any of these has the description register
  // its contents. Null when there is no such class or function.
  COSClassInfo* findClass(const std::string& name);
  const factory::FunctionInfo* findFunction(const std::string& name);
  std::vector<std::string> getClassNames();
  std::vector<std::string> getFunctionNames();
  std::vector<std::string> getSubPackageNames() const;

  // "pkg.sub.Class" to the class info, or null.
  static COSClassInfo* findClassByQualifiedName(const std::string& qualifiedName);
  // Frees every description and class info, each once, and forgets every
  // package. For the end of the process and for tests; no interpreter object
  // may outlive it.
  static void removeAllPackages();
  // Descriptions the class system owns.
  static std::size_t getOwnedDescriptionCount();

  ~COSPackage();

 private:
  struct Contents;
  COSPackage(std::string fullName, COSPackageInfo* info);
  static std::unique_ptr<COSPackage> make(const std::string& fullName, COSPackageInfo* info);
  void ensureContents();

  std::string fullName_;
  COSPackageInfo* info_;
  std::unique_ptr<Contents> contents_;
};

}  // namespace ocos
