#pragma once

// FileSharingServiceProvider, the provider of the file-sharing requests,
// implemented by the area's implementation library. This library exports the
// delivery templates for it, so every library binds to one copy. Delivery takes
// no lock and may run on several threads at once; the implementation guards its
// own state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/file_sharing/export.h"
#include "connector/file_sharing/v1/file_sharing_messages.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::file_sharing::v1 {

// The file-sharing provider. Its implementation answers each request with
// the reply of the same name. The order of the handlers is part of the
// binary interface with the implementation library.
class FENMARROW_EXPORT FileSharingServiceProvider
    : public ServiceProviderAPI<FileSharingServiceProvider> {
 public:
  ~FileSharingServiceProvider() override;

  // The request reference points to a local pointer in MessageAPI::deliverToService. A handler
  // that finishes its work after returning must move the request out first, or the request is
  // destroyed when the call ends. The result is an untyped message, so the receiver has to cast it
  // to reach the reply's fields.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<GetShareInfo>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<DeleteShare>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<UpdateShare>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<CreateShare>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  FileSharingServiceProvider();
};

}  // namespace connector::file_sharing::v1

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<
    connector::file_sharing::v1::FileSharingServiceProvider>;
extern template class connector::ServiceProviderAPI<
    connector::file_sharing::v1::FileSharingServiceProvider>;
// Including code links to the library's deliverToService instead of generating its own. A new
// request needs a declaration like this, its counterpart in the source file and a handle overload
// above.
extern template class connector::MessageAPI<
    connector::file_sharing::v1::CreateShare,
    connector::file_sharing::v1::FileSharingServiceProvider>;
extern template class connector::MessageAPI<
    connector::file_sharing::v1::UpdateShare,
    connector::file_sharing::v1::FileSharingServiceProvider>;
extern template class connector::MessageAPI<
    connector::file_sharing::v1::DeleteShare,
    connector::file_sharing::v1::FileSharingServiceProvider>;
extern template class connector::MessageAPI<
    connector::file_sharing::v1::GetShareInfo,
    connector::file_sharing::v1::FileSharingServiceProvider>;
