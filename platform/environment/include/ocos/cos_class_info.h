#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ocos {

class COSInterface;

// Base of every class the class system knows. A class info is registered in a
// package (COSPackage) and owned by the class system from then on: it is
// allocated with the class allocator and freed, once, by its deleting
// destructor through utFree.
class COSClassInfo {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block);

  COSClassInfo() = default;
  COSClassInfo(const COSClassInfo&) = delete;
  COSClassInfo& operator=(const COSClassInfo&) = delete;
  virtual ~COSClassInfo();

  // The class's own name, without its package.
  virtual const std::string& getName() const = 0;
  virtual const std::string& getDescription() const = 0;
  // Qualified names of the classes this class derives from, nearest first; an
  // object of this class answers for those names too.
  virtual std::vector<std::string> getSuperClassNames() const { return {}; }
  // Size and alignment of the storage the interpreter offers a new native
  // object of this class at construction; 0 offers none.
  virtual std::size_t getNativeSize() const { return 0; }
  virtual std::size_t getNativeAlignment() const { return alignof(std::max_align_t); }
  // Called once for every interpreter object of this class, when it is
  // released (explicitly or when the interpreter drops its last copy).
  virtual void release(COSInterface& object) = 0;

  // Package name and '.' and getName(); set when the class is registered.
  const std::string& getQualifiedName() const { return qualifiedName_; }
  void setQualifiedName(std::string name) { qualifiedName_ = std::move(name); }

 private:
  std::string qualifiedName_;
};

}  // namespace ocos
