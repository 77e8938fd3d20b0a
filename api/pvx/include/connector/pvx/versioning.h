#pragma once

// Versioning, the interface of the cloud drive's version service. Each call
// takes its request and answers through a future; the interface itself holds no
// state.

#include <memory>

#include "connector/future.h"
#include "connector/pvx/export.h"
#include "connector/pvx/versioning_messages.h"

namespace connector::pvx {

// Lists the versions of a drive resource and restores one of them.
class PELLENWICK_EXPORT Versioning {
 public:
  // Copying copies nothing: the interface has no state.
  Versioning(const Versioning& other);
  Versioning& operator=(const Versioning& other);
  virtual ~Versioning();

  virtual Future<std::unique_ptr<VersionListResponse>> listVersions(
      std::unique_ptr<VersionList>&& request) = 0;
  virtual Future<std::unique_ptr<VersionRestoreResponse>> restoreVersion(
      std::unique_ptr<VersionRestore>&& request) = 0;
  virtual std::shared_ptr<Versioning> getPtr() = 0;

 protected:
  Versioning();
};

}  // namespace connector::pvx
