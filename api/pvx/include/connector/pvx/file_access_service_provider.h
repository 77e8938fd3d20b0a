#pragma once

// FileAccessServiceProvider, the provider of the file-access requests,
// implemented by the area's implementation library. This library exports the
// delivery templates for it, so every library binds to one copy. Delivery takes
// no lock and may run on several threads at once; the implementation guards its
// own state.

#include <memory>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/pvx/export.h"
#include "connector/pvx/file_access_messages.h"
#include "connector/service_message.h"
#include "connector/service_provider_api.h"

namespace connector::pvx {

// Provider of the file-access requests; its handlers come in the reverse of
// FileAccess's order. The order is part of the binary interface with the
// implementation library.
class PELLENWICK_EXPORT FileAccessServiceProvider
    : public ServiceProviderAPI<FileAccessServiceProvider> {
 public:
  ~FileAccessServiceProvider() override;

  // Request, address and context are bound by reference, not moved: a handler that works on after
  // returning must first move what it needs into its own storage.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<PublicAccessUrlGet>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // SharedContentList has no fields of its own, so the handler gets its input from the session
  // base, the address and the context.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<SharedContentList>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // The request's flag arrives false unless the sender set it.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FolderDelete>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // A derived class that declares a handle of its own hides this whole set from calls on its own
  // type; calls through this base still find it.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FolderList>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FolderCreate>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileAttributesRead>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<Move>&& request, Address&& address, std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileDelete>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // This request has no resource; the file is given by the handle text.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileContentWrite>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // FileUpdate and FileCreate hold the same fields, so building the wrong one compiles and simply
  // reaches the other handler.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileUpdate>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileContentRead>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // The request's version starts as an empty text and number 0, so the handler must allow for a
  // version that was never set.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileRead>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileHandleClose>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // The reply type paired with this request adds a flag that the read-only one lacks.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileHandleReadWriteCreate>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileHandleReadOnlyCreate>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;
  // A bare nullptr converts to every overload's pointer type, which makes the call ambiguous; a
  // typed unique_ptr is needed.
  virtual Future<std::unique_ptr<connector::Message>> handle(
      std::unique_ptr<FileCreate>&& request, Address&& address,
      std::shared_ptr<Context>&& context) = 0;

 protected:
  FileAccessServiceProvider();
};

}  // namespace connector::pvx

// Instantiated and exported by this library.
extern template class connector::ServiceMessage<connector::pvx::FileAccessServiceProvider>;
// Extern declarations keep including files from instantiating these templates again; the library
// has to hold a matching definition for each.
extern template class connector::ServiceProviderAPI<connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileCreate,
                                            connector::pvx::FileAccessServiceProvider>;
// The requests follow FileAccess's method order here, the reverse of the handlers above. Unlike
// the handlers' order, this one does not affect the vtable.
extern template class connector::MessageAPI<connector::pvx::FileHandleReadOnlyCreate,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileHandleReadWriteCreate,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileHandleClose,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileRead,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileContentRead,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileUpdate,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileContentWrite,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileDelete,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::Move,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FileAttributesRead,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FolderCreate,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FolderList,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::FolderDelete,
                                            connector::pvx::FileAccessServiceProvider>;
extern template class connector::MessageAPI<connector::pvx::SharedContentList,
                                            connector::pvx::FileAccessServiceProvider>;
// The template arguments must match the message's own MessageAPI base exactly, or the declaration
// applies to a class that the message does not derive from.
extern template class connector::MessageAPI<connector::pvx::PublicAccessUrlGet,
                                            connector::pvx::FileAccessServiceProvider>;
