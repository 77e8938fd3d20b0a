#pragma once

// The cloud drive's file-access requests and their replies. A request is
// delivered to FileAccessServiceProvider's handler for its type; replies travel
// back in the reply future and are never delivered. Owned by one
// std::unique_ptr at a time; not synchronised.

#include <cstdint>
#include <string>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/pvx/export.h"
#include "connector/pvx/file_access_records.h"
#include "connector/pvx/pvx_base_request.h"
#include "connector/pvx/resource.h"

namespace connector::pvx {

// Only named as a template argument here; the provider's header includes this one, so including it
// back would form a cycle.
class PELLENWICK_EXPORT FileAccessServiceProvider;

// Requests. The session base starts empty and a version base at an empty
// text and 0; the sender fills them. Resources are copied, buffers moved in.

class PELLENWICK_EXPORT FileCreate : public SessionRequest,
                                     public MessageAPI<FileCreate, FileAccessServiceProvider> {
 public:
  // An lvalue resource needs std::move to bind here, yet keeps its value because the field is a
  // copy; a moved-in buffer should not be relied on afterwards.
  FileCreate(Resource&& resource = Resource(), common::DataBuffer&& content = common::DataBuffer(),
             const std::string& contentType = "application/octet-stream", bool flag = true);
  ~FileCreate() override;

  Resource resource;
  common::DataBuffer content;
  std::string contentType;
  bool flag;
};

class PELLENWICK_EXPORT FileHandleReadOnlyCreate
    : public VersionInfo,
      public SessionRequest,
      public MessageAPI<FileHandleReadOnlyCreate, FileAccessServiceProvider> {
 public:
  // The version base has no argument here and must be set through versionText and versionNumber
  // after construction.
  explicit FileHandleReadOnlyCreate(Resource&& resource = Resource());
  ~FileHandleReadOnlyCreate() override;

  Resource resource;
};

class PELLENWICK_EXPORT FileHandleReadWriteCreate
    : public VersionInfo,
      public SessionRequest,
      public MessageAPI<FileHandleReadWriteCreate, FileAccessServiceProvider> {
 public:
  // The enum has no named values, so the default is written as 2; an empty FileCreateMode{} would
  // be 0.
  FileHandleReadWriteCreate(Resource&& resource = Resource(),
                            FileCreateMode mode = FileCreateMode{2},
                            const std::string& contentType = "application/octet-stream",
                            bool flag = false);
  ~FileHandleReadWriteCreate() override;

  Resource resource;
  FileCreateMode mode;
  std::string contentType;
  bool flag;
};

class PELLENWICK_EXPORT FileHandleClose
    : public SessionRequest,
      public MessageAPI<FileHandleClose, FileAccessServiceProvider> {
 public:
  // Closing starts from operation 1 and a true flag, whereas the read-write create request starts
  // with a false one.
  FileHandleClose(const std::string& handle = "",
                  FileHandleCloseOperation operation = FileHandleCloseOperation{1},
                  bool flag = true);
  ~FileHandleClose() override;

  std::string handle;
  FileHandleCloseOperation operation;
  bool flag;
};

class PELLENWICK_EXPORT FileRead : public VersionInfo,
                                   public SessionRequest,
                                   public MessageAPI<FileRead, FileAccessServiceProvider> {
 public:
  // Holds the same fields as FileHandleReadOnlyCreate, but the distinct type selects another
  // handler overload.
  explicit FileRead(Resource&& resource = Resource());
  ~FileRead() override;

  Resource resource;
};

class PELLENWICK_EXPORT FileContentRead
    : public SessionRequest,
      public MessageAPI<FileContentRead, FileAccessServiceProvider> {
 public:
  FileContentRead();
  ~FileContentRead() override;
};

class PELLENWICK_EXPORT FileUpdate : public SessionRequest,
                                     public MessageAPI<FileUpdate, FileAccessServiceProvider> {
 public:
  // The arguments and defaults equal FileCreate's, so only the type tells a provider that this is
  // an update.
  FileUpdate(Resource&& resource = Resource(), common::DataBuffer&& content = common::DataBuffer(),
             const std::string& contentType = "application/octet-stream", bool flag = true);
  ~FileUpdate() override;

  Resource resource;
  common::DataBuffer content;
  std::string contentType;
  bool flag;
};

class PELLENWICK_EXPORT FileContentWrite
    : public SessionRequest,
      public MessageAPI<FileContentWrite, FileAccessServiceProvider> {
 public:
  // Addresses the file by its handle text and holds no resource.
  FileContentWrite(const std::string& handle = "",
                   common::DataBuffer&& content = common::DataBuffer(), uint64_t number = 0);
  ~FileContentWrite() override;

  std::string handle;
  common::DataBuffer content;
  uint64_t number;
};

class PELLENWICK_EXPORT FileDelete : public SessionRequest,
                                     public MessageAPI<FileDelete, FileAccessServiceProvider> {
 public:
  // There is no version base, so unlike FileRead this request cannot name a version.
  explicit FileDelete(Resource&& resource = Resource());
  ~FileDelete() override;

  Resource resource;
};

class PELLENWICK_EXPORT Move : public SessionRequest,
                               public MessageAPI<Move, FileAccessServiceProvider> {
 public:
  // Both resources have the same type, so the compiler cannot catch a swap: the first argument is
  // from, the second is to.
  Move(Resource&& from = Resource(), Resource&& to = Resource(), bool flag = false);
  ~Move() override;

  Resource from;
  Resource to;
  bool flag;
};

class PELLENWICK_EXPORT FileAttributesRead
    : public SessionRequest,
      public MessageAPI<FileAttributesRead, FileAccessServiceProvider> {
 public:
  explicit FileAttributesRead(Resource&& resource = Resource());
  ~FileAttributesRead() override;

  Resource resource;
};

class PELLENWICK_EXPORT FolderCreate : public SessionRequest,
                                       public MessageAPI<FolderCreate, FileAccessServiceProvider> {
 public:
  explicit FolderCreate(Resource&& resource = Resource());
  ~FolderCreate() override;

  Resource resource;
};

class PELLENWICK_EXPORT FolderList : public SessionRequest,
                                     public MessageAPI<FolderList, FileAccessServiceProvider> {
 public:
  explicit FolderList(Resource&& resource = Resource());
  ~FolderList() override;

  Resource resource;
};

class PELLENWICK_EXPORT FolderDelete : public SessionRequest,
                                       public MessageAPI<FolderDelete, FileAccessServiceProvider> {
 public:
  // Not explicit, so a Resource rvalue alone converts to this request, with flag false.
  FolderDelete(Resource&& resource = Resource(), bool flag = false);
  ~FolderDelete() override;

  Resource resource;
  bool flag;
};

class PELLENWICK_EXPORT SharedContentList
    : public SessionRequest,
      public MessageAPI<SharedContentList, FileAccessServiceProvider> {
 public:
  SharedContentList();
  ~SharedContentList() override;
};

class PELLENWICK_EXPORT PublicAccessUrlGet
    : public SessionRequest,
      public MessageAPI<PublicAccessUrlGet, FileAccessServiceProvider> {
 public:
  explicit PublicAccessUrlGet(Resource&& resource = Resource());
  ~PublicAccessUrlGet() override;

  Resource resource;
};

// Replies. Buffers and lists are moved in; texts, attributes and the folder
// summary are copied.

class PELLENWICK_EXPORT FileCreateResponse : public VersionInfo, public connector::Message {
 public:
  // Both arguments fill the VersionInfo base; the reply has no fields of its own. The version
  // number is signed, while the other numbers in this header are unsigned.
  explicit FileCreateResponse(const std::string& versionText = "", int64_t versionNumber = 0);
  ~FileCreateResponse() override;
};

class PELLENWICK_EXPORT FileHandleReadOnlyCreateResponse : public connector::Message {
 public:
  FileHandleReadOnlyCreateResponse(const std::string& handle = "", uint64_t number = 0);
  ~FileHandleReadOnlyCreateResponse() override;

  std::string handle;
  uint64_t number;
};

class PELLENWICK_EXPORT FileHandleReadWriteCreateResponse : public connector::Message {
 public:
  // A bool converts silently to uint64_t, so a call with a text and true sets number to 1 and
  // leaves flag false; pass all three to set the flag.
  FileHandleReadWriteCreateResponse(const std::string& handle = "", uint64_t number = 0,
                                    bool flag = false);
  ~FileHandleReadWriteCreateResponse() override;

  std::string handle;
  uint64_t number;
  bool flag;
};

class PELLENWICK_EXPORT FileHandleCloseResponse : public connector::Message {
 public:
  FileHandleCloseResponse();
  ~FileHandleCloseResponse() override;
};

class PELLENWICK_EXPORT FileReadResponse : public connector::Message {
 public:
  // The content type falls back to the same default as in the requests, so an omitted one reads as
  // application/octet-stream.
  FileReadResponse(common::DataBuffer&& content = common::DataBuffer(), uint64_t number = 0,
                   const std::string& contentType = "application/octet-stream");
  ~FileReadResponse() override;

  common::DataBuffer content;
  uint64_t number;
  std::string contentType;
};

class PELLENWICK_EXPORT FileContentReadResponse : public connector::Message {
 public:
  // Three numbers of one type follow the buffer, so a swap among them compiles; arguments and
  // fields come in the same order.
  FileContentReadResponse(common::DataBuffer&& content = common::DataBuffer(), uint64_t number1 = 0,
                          uint64_t number2 = 0, uint64_t number3 = 0,
                          const std::string& contentType = "application/octet-stream");
  ~FileContentReadResponse() override;

  common::DataBuffer content;
  uint64_t number1;
  uint64_t number2;
  uint64_t number3;
  std::string contentType;
};

class PELLENWICK_EXPORT FileUpdateResponse : public VersionInfo, public connector::Message {
 public:
  explicit FileUpdateResponse(const std::string& versionText = "", int64_t versionNumber = 0);
  ~FileUpdateResponse() override;
};

class PELLENWICK_EXPORT FileContentWriteResponse : public connector::Message {
 public:
  explicit FileContentWriteResponse(uint64_t number = 0);
  ~FileContentWriteResponse() override;

  uint64_t number;
};

class PELLENWICK_EXPORT FileDeleteResponse : public connector::Message {
 public:
  // The empty reply still gives the Future a message of its own type to complete with.
  FileDeleteResponse();
  ~FileDeleteResponse() override;
};

class PELLENWICK_EXPORT MoveResponse : public connector::Message {
 public:
  MoveResponse();
  ~MoveResponse() override;
};

class PELLENWICK_EXPORT FileAttributesReadResponse : public connector::Message {
 public:
  // FileAttributes declares its own copies and no moves, so even this rvalue is copied into the
  // field.
  explicit FileAttributesReadResponse(FileAttributes&& attributes = FileAttributes());
  ~FileAttributesReadResponse() override;

  FileAttributes attributes;
};

class PELLENWICK_EXPORT FolderCreateResponse : public connector::Message {
 public:
  FolderCreateResponse();
  ~FolderCreateResponse() override;
};

class PELLENWICK_EXPORT FolderListResponse : public connector::Message {
 public:
  // The summary of the folder is copied, while the two lists must be passed as rvalues. Called
  // without arguments, this gives a default summary and two empty lists.
  FolderListResponse(const FolderSummary& folder = FolderSummary(),
                     std::vector<FileSummary>&& files = {},
                     std::vector<FolderSummary>&& folders = {});
  ~FolderListResponse() override;

  FolderSummary folder;
  std::vector<FileSummary> files;
  std::vector<FolderSummary> folders;
};

class PELLENWICK_EXPORT FolderDeleteResponse : public connector::Message {
 public:
  FolderDeleteResponse();
  ~FolderDeleteResponse() override;
};

class PELLENWICK_EXPORT SharedContentListResponse : public connector::Message {
 public:
  // Moving the list hands over its storage; SharedContent itself has no move, so the elements
  // would otherwise be copied one by one.
  explicit SharedContentListResponse(std::vector<SharedContent>&& sharedContent = {});
  ~SharedContentListResponse() override;

  std::vector<SharedContent> sharedContent;
};

class PELLENWICK_EXPORT PublicAccessUrlGetResponse : public connector::Message {
 public:
  // The text is wide, so a narrow literal does not compile here; it needs the L prefix.
  explicit PublicAccessUrlGetResponse(const std::wstring& url = L"");
  ~PublicAccessUrlGetResponse() override;

  std::wstring url;
};

}  // namespace connector::pvx
