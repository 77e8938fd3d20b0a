#pragma once

// The file-sharing requests (create, update, delete and query the shares of
// items) and their replies. A request is delivered to
// FileSharingServiceProvider's handler for its type; replies travel back in the
// reply future and are never delivered. Owned by one std::unique_ptr at a time;
// not synchronised.

#include <string>
#include <vector>

#include "connector/common/v1/fault.h"
#include "connector/common/v1/message.h"
#include "connector/common/v1/response.h"
#include "connector/file_sharing/export.h"
#include "connector/file_sharing/v1/share.h"
#include "connector/message.h"
#include "connector/message_api.h"

namespace connector::file_sharing::v1 {

// A forward declaration is enough to name the provider as a template argument. The provider's
// header includes this one, so including it here would make a cycle.
class FENMARROW_EXPORT FileSharingServiceProvider;

// Requests. Each has a constructor without a message id and one with a
// leading message id; in both the list defaults to empty.

class FENMARROW_EXPORT CreateShare : public MessageAPI<CreateShare, FileSharingServiceProvider>,
                                     public common::v1::Message {
 public:
  // Explicit, so a vector of shares never turns into a request by implicit conversion.
  explicit CreateShare(std::vector<Share>&& shares = {});
  // Callable with an id alone. A string cannot become a vector of shares, so CreateShare("id-c")
  // lands here and leaves the list empty.
  CreateShare(const std::string& messageId, std::vector<Share>&& shares = {});
  ~CreateShare() override;

  std::vector<Share> shares;
};

// Has the same fields as CreateShare; only the type tells the two apart when the handler is
// chosen.
class FENMARROW_EXPORT UpdateShare : public MessageAPI<UpdateShare, FileSharingServiceProvider>,
                                     public common::v1::Message {
 public:
  explicit UpdateShare(std::vector<Share>&& shares = {});
  UpdateShare(const std::string& messageId, std::vector<Share>&& shares = {});
  ~UpdateShare() override;

  std::vector<Share> shares;
};

class FENMARROW_EXPORT DeleteShare : public MessageAPI<DeleteShare, FileSharingServiceProvider>,
                                     public common::v1::Message {
 public:
  // Copies the list: the caller's list is left as it was.
  explicit DeleteShare(std::vector<std::wstring>&& items = {});
  // Moves the list in.
  DeleteShare(const std::string& messageId, std::vector<std::wstring>&& items = {});
  ~DeleteShare() override;

  std::vector<std::wstring> items;
};

// Carries the same kind of list as DeleteShare, so building the wrong one of the two compiles and
// reaches the other handler.
class FENMARROW_EXPORT GetShareInfo : public MessageAPI<GetShareInfo, FileSharingServiceProvider>,
                                      public common::v1::Message {
 public:
  explicit GetShareInfo(std::vector<std::wstring>&& items = {});
  GetShareInfo(const std::string& messageId, std::vector<std::wstring>&& items = {});
  ~GetShareInfo() override;

  std::vector<std::wstring> items;
};

// Replies, one per request. The faults constructor makes a failure reply
// with empty fields.

class FENMARROW_EXPORT CreateShareResponse : public connector::Message,
                                             public common::v1::Response {
 public:
  // Builds a reply without faults. There is no list here: a create reply says only whether and why
  // it failed.
  CreateShareResponse();
  explicit CreateShareResponse(std::vector<common::v1::Fault>&& faults);
  CreateShareResponse(const std::string& messageId, std::vector<common::v1::Fault>&& faults);
  ~CreateShareResponse() override;
};

class FENMARROW_EXPORT DeleteShareResponse : public connector::Message,
                                             public common::v1::Response {
 public:
  DeleteShareResponse();
  explicit DeleteShareResponse(std::vector<common::v1::Fault>&& faults);
  DeleteShareResponse(const std::string& messageId, std::vector<common::v1::Fault>&& faults);
  ~DeleteShareResponse() override;
};

class FENMARROW_EXPORT UpdateShareResponse : public connector::Message,
                                             public common::v1::Response {
 public:
  explicit UpdateShareResponse(std::vector<Share>&& shares = {});
  // The element type of the vector selects this constructor over the one for shares. Pass a typed
  // vector, since a bare {} fits both and does not compile.
  explicit UpdateShareResponse(std::vector<common::v1::Fault>&& faults);
  // Takes both lists and checks neither against the other, so a reply can hold shares and faults
  // together. For a plain success pass {} as the faults.
  UpdateShareResponse(const std::string& messageId, std::vector<Share>&& shares,
                      std::vector<common::v1::Fault>&& faults);
  ~UpdateShareResponse() override;

  std::vector<Share> shares;
};

class FENMARROW_EXPORT GetShareInfoResponse : public connector::Message,
                                              public common::v1::Response {
 public:
  explicit GetShareInfoResponse(std::vector<Share>&& shares = {});
  // As in UpdateShareResponse, a typed vector is needed to tell faults from shares.
  explicit GetShareInfoResponse(std::vector<common::v1::Fault>&& faults);
  GetShareInfoResponse(const std::string& messageId, std::vector<Share>&& shares,
                       std::vector<common::v1::Fault>&& faults);
  ~GetShareInfoResponse() override;

  std::vector<Share> shares;
};

}  // namespace connector::file_sharing::v1
