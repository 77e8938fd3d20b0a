#pragma once

// AccessControl, the interface of the cloud drive's permission service. Each
// call takes its request and answers through a future; the interface itself
// holds no state.

#include <memory>

#include "connector/future.h"
#include "connector/pvx/access_control_messages.h"
#include "connector/pvx/export.h"

namespace connector::pvx {

// Grants, revokes and lists permissions on drive resources.
class PELLENWICK_EXPORT AccessControl {
 public:
  // Copying copies nothing: the interface has no state.
  AccessControl(const AccessControl& other);
  AccessControl& operator=(const AccessControl& other);
  virtual ~AccessControl();

  virtual Future<std::unique_ptr<PermissionGrantResponse>> grantPermission(
      std::unique_ptr<PermissionGrant>&& request) = 0;
  virtual Future<std::unique_ptr<PermissionRevokeResponse>> revokePermission(
      std::unique_ptr<PermissionRevoke>&& request) = 0;
  virtual Future<std::unique_ptr<PermissionListResponse>> listPermissions(
      std::unique_ptr<PermissionList>&& request) = 0;
  virtual std::shared_ptr<AccessControl> getPtr() = 0;

 protected:
  AccessControl();
};

}  // namespace connector::pvx
