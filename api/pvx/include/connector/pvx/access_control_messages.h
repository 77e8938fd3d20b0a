#pragma once

// The cloud drive's access-control requests (grant, revoke, list) and their
// replies. A request is delivered to AccessControlServiceProvider's handler for
// its type; replies travel back in the reply future and are never delivered.
// Owned by one std::unique_ptr at a time; not synchronised.

#include <cstdint>
#include <string>
#include <vector>

#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/pvx/export.h"
#include "connector/pvx/pvx_base_request.h"
#include "connector/pvx/resource.h"

namespace connector::pvx {

// A forward declaration is enough for the template argument and avoids a cycle, since the
// provider's header includes this one.
class PELLENWICK_EXPORT AccessControlServiceProvider;

// Whom a permission is granted to.
struct Subject {
  std::wstring wideText;
};

// What a permission allows; the values are the cloud drive's.
enum class Operation : int32_t {};

class PELLENWICK_EXPORT Permission {
 public:
  // The arguments come in another order than the fields.
  explicit Permission(const std::string& text1 = "", const Subject& subject = Subject(),
                      const Resource& resource = Resource(), const std::string& text2 = "",
                      const std::string& text3 = "");
  // Declaring the copies and a destructor suppresses the implicit moves, so std::move on a
  // Permission still copies its texts.
  Permission(const Permission& other);
  Permission& operator=(const Permission& other);
  ~Permission();

  Resource resource;
  Subject subject;
  std::string text1;
  std::string text2;
  std::string text3;
};

// Requests. The session base starts empty; the sender fills it.

class PELLENWICK_EXPORT PermissionGrant
    : public SessionRequest,
      public MessageAPI<PermissionGrant, AccessControlServiceProvider> {
 public:
  // Operation has no named values, so the default Operation() is 0.
  explicit PermissionGrant(const Resource& resource = Resource(),
                           const Subject& subject = Subject(),
                           const Operation& operation = Operation(), bool flag = false);
  ~PermissionGrant() override;

  Resource resource;
  Subject subject;
  Operation operation;
  bool flag;
};

class PELLENWICK_EXPORT PermissionList
    : public SessionRequest,
      public MessageAPI<PermissionList, AccessControlServiceProvider> {
 public:
  explicit PermissionList(const Resource& resource = Resource());
  ~PermissionList() override;

  Resource resource;
};

class PELLENWICK_EXPORT PermissionRevoke
    : public SessionRequest,
      public MessageAPI<PermissionRevoke, AccessControlServiceProvider> {
 public:
  // A revoke holds one text and no resource or subject, unlike a grant.
  explicit PermissionRevoke(const std::string& text = "");
  ~PermissionRevoke() override;

  std::string text;
};

class PELLENWICK_EXPORT PermissionGrantResponse : public connector::Message {
 public:
  explicit PermissionGrantResponse(const std::string& text = "");
  ~PermissionGrantResponse() override;

  std::string text;
};

class PELLENWICK_EXPORT PermissionListResponse : public connector::Message {
 public:
  // Takes the whole list by rvalue, so an lvalue needs std::move; the default is an empty list.
  explicit PermissionListResponse(std::vector<Permission>&& permissions = {});
  ~PermissionListResponse() override;

  std::vector<Permission> permissions;
};

class PELLENWICK_EXPORT PermissionRevokeResponse : public connector::Message {
 public:
  PermissionRevokeResponse();
  ~PermissionRevokeResponse() override;
};

}  // namespace connector::pvx
