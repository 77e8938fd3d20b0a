/*
 * Keeps the process-wide table of packages and finds their classes and functions by name. Adding a
 * package hands its description to the table, but its contents are registered only on the first
 * query for classes or functions. Classes missing after that are requested one at a time from the
 * description. Packages own their class descriptions, while the table owns the package
 * descriptions until removeAllPackages deletes them. One lock guards all of this.
 */
#include "ocos/cos_package.h"

#include <map>
#include <mutex>
#include <unordered_set>

#include "ocos/cos_class_info.h"
#include "ocos/factory/members.h"
#include "ocos/ut_memory.h"

namespace ocos {
namespace {

struct PackageTable {
  // Recursive because registerContents and attemptToLoadClass run under the lock and may call back
  // into COSPackage on the same thread.
  std::recursive_mutex mutex;
  std::map<std::string, std::unique_ptr<COSPackage>> packages;
  // Every description handed over, in order, each once.
  std::vector<COSPackageInfo*> owned;
  // Holds the same pointers as the owned list, for a quick test; a description listed twice there
  // would be deleted twice.
  std::unordered_set<const COSPackageInfo*> known;
};

// Never destroyed: package descriptions may live in libraries that are gone
// by the time static destructors run.
PackageTable& table() {
  static PackageTable* t = new PackageTable;
  return *t;
}

// Takes ownership of `info` once; false when it was handed over before.
bool adopt(PackageTable& t, COSPackageInfo* info) {
  if (!t.known.insert(info).second) return false;
  t.owned.push_back(info);
  return true;
}

}  // namespace

// Class-level operators also apply to derived classes that declare none of their own, so a
// description created in one library and deleted here goes through the same allocator pair. The
// same holds for COSClassInfo below.
void* COSPackageInfo::operator new(std::size_t size) { return utMalloc(size); }
void COSPackageInfo::operator delete(void* block) { utFree(block); }
COSPackageInfo::~COSPackageInfo() = default;

void* COSClassInfo::operator new(std::size_t size) { return utMalloc(size); }
void COSClassInfo::operator delete(void* block) { utFree(block); }
COSClassInfo::~COSClassInfo() = default;

// The maps serve lookups, and the vectors keep the order of registration, which a map sorted by
// name would lose. Subpackages are listed by short name, without the parent's prefix.
struct COSPackage::Contents {
  bool registered = false;
  std::map<std::string, COSClassInfo*> classes;
  std::vector<std::string> classOrder;
  std::map<std::string, factory::FunctionInfo> functions;
  std::vector<std::string> functionOrder;
  std::vector<std::string> subPackages;
};

namespace {

class Registrar : public PackageRegistrar {
 public:
  Registrar(const std::string& fullName, std::map<std::string, COSClassInfo*>& classes,
            std::vector<std::string>& classOrder,
            std::map<std::string, factory::FunctionInfo>& functions,
            std::vector<std::string>& functionOrder)
      : fullName_(fullName),
        classes_(classes),
        classOrder_(classOrder),
        functions_(functions),
        functionOrder_(functionOrder) {}

  // Takes ownership in either case: the description is stored until the package is destroyed, or
  // deleted here when its name is taken. Callers must not use the pointer afterwards without
  // looking it up again.
  void addClass(COSClassInfo* info) override {
    if (info == nullptr) return;
    const std::string name = info->getName();
    if (classes_.count(name) != 0) {
      delete info;  // the class is known already; the newcomer is not kept
      return;
    }
    info->setQualifiedName(fullName_ + "." + name);
    classes_[name] = info;
    classOrder_.push_back(name);
  }

  void addFunction(factory::FunctionInfo info) override {
    // Copied first, because the move below may empty the string inside info. The first function
    // registered under a name wins.
    const std::string name = info.getName();
    if (functions_.count(name) != 0) return;
    functions_.emplace(name, std::move(info));
    functionOrder_.push_back(name);
  }

 private:
  // References into the package being filled, so a Registrar must not outlive that package.
  const std::string& fullName_;
  std::map<std::string, COSClassInfo*>& classes_;
  std::vector<std::string>& classOrder_;
  std::map<std::string, factory::FunctionInfo>& functions_;
  std::vector<std::string>& functionOrder_;
};

}  // namespace

COSPackage::COSPackage(std::string fullName, COSPackageInfo* info)
    : fullName_(std::move(fullName)), info_(info), contents_(std::make_unique<Contents>()) {}

// Deletes the class descriptions only; the package description in info_ belongs to the table.
COSPackage::~COSPackage() {
  for (auto& [name, info] : contents_->classes) delete info;
}

namespace {

// Adopts `info` and registers it under `fullName` unless the description was
// handed over before or the name is taken; true when it was registered.
bool registerDescription(COSPackageInfo* info, const std::string& fullName,
                         std::unique_ptr<COSPackage> (*make)(const std::string&, COSPackageInfo*)) {
  PackageTable& t = table();
  // Adoption comes first, so a description whose name is taken is still owned and gets deleted
  // later. The caller must hold the table's lock.
  if (!adopt(t, info) || t.packages.count(fullName) != 0) return false;
  t.packages[fullName] = make(fullName, info);
  return true;
}

}  // namespace

std::unique_ptr<COSPackage> COSPackage::make(const std::string& fullName, COSPackageInfo* info) {
  return std::unique_ptr<COSPackage>(new COSPackage(fullName, info));
}

void COSPackage::addPackage(COSPackageInfo* info) {
  if (info == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  registerDescription(info, info->getName(), &COSPackage::make);
}

void COSPackage::addSubPackage(COSPackageInfo* info) {
  if (info == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  const std::string name = info->getName();
  // In package "a", a description named "b" is registered as "a.b" and listed as "b". A rejected
  // one is not listed.
  if (registerDescription(info, fullName_ + "." + name, &COSPackage::make)) {
    contents_->subPackages.push_back(name);
  }
}

// The pointer returned is not owned by the caller and is valid until removeAllPackages.
COSPackage* COSPackage::getPackage(const COSNameID& fullName) {
  PackageTable& t = table();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  auto it = t.packages.find(fullName.str());
  return it == t.packages.end() ? nullptr : it->second.get();
}

void COSPackage::ensureContents() {
  if (contents_->registered) return;
  // Set before the call, so a query that the description makes while registering returns here
  // instead of starting over. Callers hold the table's lock.
  contents_->registered = true;
  Registrar registrar(fullName_, contents_->classes, contents_->classOrder, contents_->functions,
                      contents_->functionOrder);
  try {
    info_->registerContents(registrar);
  } catch (...) {
    // Lets the next query try again. Entries added before the exception stay, and the registrar
    // turns away their duplicates on the second run.
    contents_->registered = false;
    throw;
  }
}

COSClassInfo* COSPackage::findClass(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  ensureContents();
  auto it = contents_->classes.find(name);
  if (it != contents_->classes.end()) return it->second;
  // Asked only for names that registration did not supply. A class obtained this way goes through
  // addClass like the others, so the next lookup finds it in the map.
  COSClassInfo* loaded = info_->attemptToLoadClass(name.c_str());
  if (loaded == nullptr) return nullptr;
  Registrar registrar(fullName_, contents_->classes, contents_->classOrder, contents_->functions,
                      contents_->functionOrder);
  registrar.addClass(loaded);
  // Looked up again instead of returning the loaded pointer: addClass may have deleted it as a
  // duplicate, or it may carry another name than the one requested, which gives null here.
  it = contents_->classes.find(name);
  return it == contents_->classes.end() ? nullptr : it->second;
}

const factory::FunctionInfo* COSPackage::findFunction(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  ensureContents();
  auto it = contents_->functions.find(name);
  return it == contents_->functions.end() ? nullptr : &it->second;
}

std::vector<std::string> COSPackage::getClassNames() {
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  ensureContents();
  // Classes loaded on demand appear here only after findClass has asked for them.
  return contents_->classOrder;
}

std::vector<std::string> COSPackage::getFunctionNames() {
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  ensureContents();
  return contents_->functionOrder;
}

std::vector<std::string> COSPackage::getSubPackageNames() const {
  std::lock_guard<std::recursive_mutex> lock(table().mutex);
  return contents_->subPackages;
}

COSClassInfo* COSPackage::findClassByQualifiedName(const std::string& qualifiedName) {
  // "a.b.C" is class C in package "a.b"; a name without a dot cannot match.
  const auto dot = qualifiedName.rfind('.');
  if (dot == std::string::npos) return nullptr;
  COSPackage* package = getPackage(COSNameID(qualifiedName.substr(0, dot)));
  return package == nullptr ? nullptr : package->findClass(qualifiedName.substr(dot + 1));
}

void COSPackage::removeAllPackages() {
  PackageTable& t = table();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  // Packages go first, since they point to the descriptions deleted next. Pointers to packages,
  // classes and functions obtained earlier dangle after this, and so do the class pointers inside
  // COSInterface handles that are still alive.
  t.packages.clear();
  for (COSPackageInfo* info : t.owned) delete info;
  t.owned.clear();
  t.known.clear();
}

// Counts adopted descriptions, including those that were not registered because their name was
// taken.
std::size_t COSPackage::getOwnedDescriptionCount() {
  PackageTable& t = table();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  return t.owned.size();
}

}  // namespace ocos
