/*
 * Implements the constructors and destructors of the file and folder messages, requests first and
 * responses after them in the same order. Requests name their target either by Resource or by the
 * text of a handle, and a few take no arguments. Buffers and lists are moved into the message,
 * while Resource arguments are copied even though they arrive as rvalue references. Apart from
 * that storing, no constructor checks or changes its input.
 */
#include "connector/pvx/file_access_messages.h"

#include "connector/pvx/file_access_service_provider.h"

namespace connector::pvx {

// The parameter resource has a name and is therefore an lvalue, so the member is copied from it;
// Resource declares a copy constructor and no move constructor, so std::move would copy as well.
// The content is really moved, and the caller should not rely on what its buffer holds afterwards.
FileCreate::FileCreate(Resource&& resource, common::DataBuffer&& content,
                       const std::string& contentType, bool flag)
    : resource(resource), content(std::move(content)), contentType(contentType), flag(flag) {}
FileCreate::~FileCreate() = default;

// The rvalue reference does not bind to a named Resource, so a caller must pass a temporary or use
// std::move.
FileHandleReadOnlyCreate::FileHandleReadOnlyCreate(Resource&& resource) : resource(resource) {}
FileHandleReadOnlyCreate::~FileHandleReadOnlyCreate() = default;

FileHandleReadWriteCreate::FileHandleReadWriteCreate(Resource&& resource, FileCreateMode mode,
                                                     const std::string& contentType, bool flag)
    : resource(resource), mode(mode), contentType(contentType), flag(flag) {}
FileHandleReadWriteCreate::~FileHandleReadWriteCreate() = default;

// Refers to the open file by its handle text alone; no Resource is passed.
FileHandleClose::FileHandleClose(const std::string& handle, FileHandleCloseOperation operation,
                                 bool flag)
    : handle(handle), operation(operation), flag(flag) {}
FileHandleClose::~FileHandleClose() = default;

FileRead::FileRead(Resource&& resource) : resource(resource) {}
FileRead::~FileRead() = default;

// Takes no arguments, so nothing from the caller is stored during construction.
FileContentRead::FileContentRead() {}
FileContentRead::~FileContentRead() = default;

// Takes the same arguments as FileCreate, so only the message type tells the receiver which of the
// two is meant.
FileUpdate::FileUpdate(Resource&& resource, common::DataBuffer&& content,
                       const std::string& contentType, bool flag)
    : resource(resource), content(std::move(content)), contentType(contentType), flag(flag) {}
FileUpdate::~FileUpdate() = default;

// Addresses its target by handle, where FileUpdate uses a Resource. The buffer is moved in, so a
// large block is not duplicated by this constructor when DataBuffer supports moving.
FileContentWrite::FileContentWrite(const std::string& handle, common::DataBuffer&& content,
                                   uint64_t number)
    : handle(handle), content(std::move(content)), number(number) {}
FileContentWrite::~FileContentWrite() = default;

FileDelete::FileDelete(Resource&& resource) : resource(resource) {}
FileDelete::~FileDelete() = default;

// Both ends have the same type, so the order matters: the first argument is stored as from and the
// second as to, and exchanging them still compiles.
Move::Move(Resource&& from, Resource&& to, bool flag) : from(from), to(to), flag(flag) {}
Move::~Move() = default;

FileAttributesRead::FileAttributesRead(Resource&& resource) : resource(resource) {}
FileAttributesRead::~FileAttributesRead() = default;

FolderCreate::FolderCreate(Resource&& resource) : resource(resource) {}
FolderCreate::~FolderCreate() = default;

FolderList::FolderList(Resource&& resource) : resource(resource) {}
FolderList::~FolderList() = default;

// Carries a flag that FileDelete does not have.
FolderDelete::FolderDelete(Resource&& resource, bool flag) : resource(resource), flag(flag) {}
FolderDelete::~FolderDelete() = default;

SharedContentList::SharedContentList() {}
SharedContentList::~SharedContentList() = default;

PublicAccessUrlGet::PublicAccessUrlGet(Resource&& resource) : resource(resource) {}
PublicAccessUrlGet::~PublicAccessUrlGet() = default;

// Both values go to the VersionInfo base, not to fields of this class: FileCreateResponse("a", 7)
// ends up with versionText "a" and versionNumber 7. FileUpdateResponse does the same, so code that
// takes a VersionInfo can read either answer.
FileCreateResponse::FileCreateResponse(const std::string& versionText, int64_t versionNumber)
    : VersionInfo(versionText, versionNumber) {}
FileCreateResponse::~FileCreateResponse() = default;

FileHandleReadOnlyCreateResponse::FileHandleReadOnlyCreateResponse(const std::string& handle,
                                                                   uint64_t number)
    : handle(handle), number(number) {}
FileHandleReadOnlyCreateResponse::~FileHandleReadOnlyCreateResponse() = default;

// Extends the argument list of the read-only answer with a flag.
FileHandleReadWriteCreateResponse::FileHandleReadWriteCreateResponse(const std::string& handle,
                                                                     uint64_t number, bool flag)
    : handle(handle), number(number), flag(flag) {}
FileHandleReadWriteCreateResponse::~FileHandleReadWriteCreateResponse() = default;

FileHandleCloseResponse::FileHandleCloseResponse() {}
FileHandleCloseResponse::~FileHandleCloseResponse() = default;

FileReadResponse::FileReadResponse(common::DataBuffer&& content, uint64_t number,
                                   const std::string& contentType)
    : content(std::move(content)), number(number), contentType(contentType) {}
FileReadResponse::~FileReadResponse() = default;

// Three neighbouring arguments have the same integer type, so the compiler cannot notice a changed
// order; with 1, 2, 3 the fields number1, number2 and number3 receive exactly those values.
FileContentReadResponse::FileContentReadResponse(common::DataBuffer&& content, uint64_t number1,
                                                 uint64_t number2, uint64_t number3,
                                                 const std::string& contentType)
    : content(std::move(content)),
      number1(number1),
      number2(number2),
      number3(number3),
      contentType(contentType) {}
FileContentReadResponse::~FileContentReadResponse() = default;

FileUpdateResponse::FileUpdateResponse(const std::string& versionText, int64_t versionNumber)
    : VersionInfo(versionText, versionNumber) {}
FileUpdateResponse::~FileUpdateResponse() = default;

FileContentWriteResponse::FileContentWriteResponse(uint64_t number) : number(number) {}
FileContentWriteResponse::~FileContentWriteResponse() = default;

FileDeleteResponse::FileDeleteResponse() {}
FileDeleteResponse::~FileDeleteResponse() = default;

MoveResponse::MoveResponse() {}
MoveResponse::~MoveResponse() = default;

// Copies the attributes, because the named parameter is an lvalue; the caller's object keeps its
// values.
FileAttributesReadResponse::FileAttributesReadResponse(FileAttributes&& attributes)
    : attributes(attributes) {}
FileAttributesReadResponse::~FileAttributesReadResponse() = default;

FolderCreateResponse::FolderCreateResponse() {}
FolderCreateResponse::~FolderCreateResponse() = default;

// The summary of the folder itself is copied, while the two lists are moved, which leaves the
// caller's vectors empty. Files and folders stay in separate lists, each in the order given.
FolderListResponse::FolderListResponse(const FolderSummary& folder,
                                       std::vector<FileSummary>&& files,
                                       std::vector<FolderSummary>&& folders)
    : folder(folder), files(std::move(files)), folders(std::move(folders)) {}
FolderListResponse::~FolderListResponse() = default;

FolderDeleteResponse::FolderDeleteResponse() {}
FolderDeleteResponse::~FolderDeleteResponse() = default;

// Moving hands over the vector's storage, so the nested file and folder lists of the entries are
// not copied.
SharedContentListResponse::SharedContentListResponse(std::vector<SharedContent>&& sharedContent)
    : sharedContent(std::move(sharedContent)) {}
SharedContentListResponse::~SharedContentListResponse() = default;

PublicAccessUrlGetResponse::PublicAccessUrlGetResponse(const std::wstring& url) : url(url) {}
PublicAccessUrlGetResponse::~PublicAccessUrlGetResponse() = default;

}  // namespace connector::pvx
