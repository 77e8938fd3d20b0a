#pragma once

// FileAccess, the interface of the cloud drive's file and folder service. Each
// call takes its request and answers through a future; the interface itself
// holds no state.

#include <memory>

#include "connector/future.h"
#include "connector/pvx/export.h"
#include "connector/pvx/file_access_messages.h"

namespace connector::pvx {

// Files and folders of the cloud drive: content, handles, attributes,
// listings, shared content and public addresses.
class PELLENWICK_EXPORT FileAccess {
 public:
  // Copying copies nothing: the interface has no state.
  FileAccess(const FileAccess& other);
  FileAccess& operator=(const FileAccess& other);
  virtual ~FileAccess();

  virtual Future<std::unique_ptr<FileCreateResponse>> createFile(
      std::unique_ptr<FileCreate>&& request) = 0;
  virtual Future<std::unique_ptr<FileHandleReadOnlyCreateResponse>> createReadOnlyFileHandle(
      std::unique_ptr<FileHandleReadOnlyCreate>&& request) = 0;
  // Unlike the read-only request, this one also carries a mode, a content type and a flag.
  virtual Future<std::unique_ptr<FileHandleReadWriteCreateResponse>> createReadWriteFileHandle(
      std::unique_ptr<FileHandleReadWriteCreate>&& request) = 0;
  virtual Future<std::unique_ptr<FileHandleCloseResponse>> closeFileHandle(
      std::unique_ptr<FileHandleClose>&& request) = 0;
  virtual Future<std::unique_ptr<FileReadResponse>> readFile(
      std::unique_ptr<FileRead>&& request) = 0;
  virtual Future<std::unique_ptr<FileContentReadResponse>> readFileContent(
      std::unique_ptr<FileContentRead>&& request) = 0;
  virtual Future<std::unique_ptr<FileUpdateResponse>> updateFile(
      std::unique_ptr<FileUpdate>&& request) = 0;
  virtual Future<std::unique_ptr<FileContentWriteResponse>> writeFileContent(
      std::unique_ptr<FileContentWrite>&& request) = 0;
  virtual Future<std::unique_ptr<FileDeleteResponse>> deleteFile(
      std::unique_ptr<FileDelete>&& request) = 0;
  // Inside this class and its derived classes the plain name move means this method, so moving a
  // pointer must be written std::move.
  virtual Future<std::unique_ptr<MoveResponse>> move(std::unique_ptr<Move>&& request) = 0;
  virtual Future<std::unique_ptr<FileAttributesReadResponse>> readFileAttributes(
      std::unique_ptr<FileAttributesRead>&& request) = 0;
  virtual Future<std::unique_ptr<FolderCreateResponse>> createFolder(
      std::unique_ptr<FolderCreate>&& request) = 0;
  virtual Future<std::unique_ptr<FolderListResponse>> listFolder(
      std::unique_ptr<FolderList>&& request) = 0;
  virtual Future<std::unique_ptr<FolderDeleteResponse>> deleteFolder(
      std::unique_ptr<FolderDelete>&& request) = 0;
  // The request adds no fields to its session base.
  virtual Future<std::unique_ptr<SharedContentListResponse>> listSharedContent(
      std::unique_ptr<SharedContentList>&& request) = 0;
  virtual Future<std::unique_ptr<PublicAccessUrlGetResponse>> getPublicAccessUrl(
      std::unique_ptr<PublicAccessUrlGet>&& request) = 0;
  virtual std::shared_ptr<FileAccess> getPtr() = 0;

 protected:
  FileAccess();
};

}  // namespace connector::pvx
