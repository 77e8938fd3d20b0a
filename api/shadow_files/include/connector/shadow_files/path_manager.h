#pragma once

// PathManager, the interface of the outside service that changes the
// environment's path. Every answer comes as a future that the service resolves.

#include <memory>
#include <string>
#include <vector>

#include "connector/future.h"
#include "connector/shadow_files/export.h"

namespace connector::shadow_files {

// Adds folders to and removes them from the environment's path.
class DUNSABLE_EXPORT PathManager {
 public:
  virtual ~PathManager();

  virtual Future<bool> addPaths(std::vector<std::wstring>&& paths) = 0;
  virtual Future<bool> removePaths(std::vector<std::wstring>&& paths) = 0;
  virtual std::shared_ptr<PathManager> getPtr() = 0;

 protected:
  PathManager();
};

}  // namespace connector::shadow_files
