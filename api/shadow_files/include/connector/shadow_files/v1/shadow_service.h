#pragma once

// ShadowService, the interface of the outside shadow-files service. Every
// answer comes as a future that the service resolves.

#include <memory>
#include <string>
#include <vector>

#include "connector/future.h"
#include "connector/shadow_files/export.h"

namespace connector::shadow_files::v1 {

// Client-type files, use-case directories and the path entries they need.
class DUNSABLE_EXPORT ShadowService {
 public:
  virtual ~ShadowService();

  virtual Future<bool> loadClientTypeFile(const std::wstring& first,
                                          const std::wstring& second) = 0;
  virtual Future<std::vector<std::wstring>> getUseCaseDirectories(const std::string& useCase) = 0;
  virtual Future<bool> addToPath(const std::string& useCase) = 0;
  virtual Future<bool> removeFromPath(const std::string& useCase) = 0;
  // Takes a whole list where addToPath and removeFromPath take one use case; a named vector has to
  // be moved in.
  virtual Future<bool> requiresPath(std::vector<std::string>&& useCases) = 0;
  virtual std::shared_ptr<ShadowService> getPtr() = 0;

 protected:
  ShadowService();
};

}  // namespace connector::shadow_files::v1
