/*
 * Declares one concrete class per service interface, each built on SharedService of that
 * interface, which supplies getPtr and leaves the interface's own operations to the class.
 * Operations that return a future ignore their arguments and take their result from unserved, so a
 * caller meets the error when it reads the future and not as an exception from the call.
 * UnservedPvxSession is the one class with state of its own: five strings behind one mutex. An
 * object must be owned by a std::shared_ptr before getPtr is called on it.
 */
#pragma once

// Stand-in implementations of the service interfaces of this system's
// message-API libraries, for the outside classes that implement them (the
// cloud-drive clients, the file-sharing, hitchhiker and shadow-files
// services). Each is a base row of outside_classes.def: it serves nothing,
// every operation answers a failed future ("Not served by the stand-in."),
// except the plain properties, which it keeps, and getPtr.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "connector/detail/visibility.h"
#include "connector/file_sharing/v1/file_sharing_service.h"
#include "connector/future.h"
#include "connector/hitchhiker/v1/hitchhiker_service.h"
#include "connector/pvx/access_control.h"
#include "connector/pvx/file_access.h"
#include "connector/pvx/pvx_session.h"
#include "connector/pvx/versioning.h"
#include "connector/shadow_files/behaviors.h"
#include "connector/shadow_files/path_manager.h"
#include "connector/shadow_files/v1/mobile_configuration_service.h"
#include "connector/shadow_files/v1/shadow_service.h"

namespace connector::stand_in {

// T appears only in the return type and cannot be deduced, so a caller names the value type of its
// own future, as in unserved<bool>() for a Future<bool>.
template <typename T>
Future<T> unserved() {
  // make_exception_ptr stores the error without throwing it here; it surfaces as
  // std::runtime_error when the future's result is taken.
  return makeFailedFuture<T>(
      std::make_exception_ptr(std::runtime_error("Not served by the stand-in.")));
}

// getPtr of a service interface I, for a class that derives from I once.
template <class I>
class CONNECTOR_VISIBLE SharedService : public I, public std::enable_shared_from_this<I> {
 public:
  // The result shares ownership with the std::shared_ptr that already holds the object. Without
  // such an owner, for example on a stack object or inside a constructor, shared_from_this throws
  // std::bad_weak_ptr. The this-> is required because the base depends on I, and an unqualified
  // name would not be looked up there.
  std::shared_ptr<I> getPtr() override { return this->shared_from_this(); }
};

// The request operations and the properties are independent: a failed login or logout neither
// reads nor changes the session id, the user or the other kept values.
class CONNECTOR_VISIBLE UnservedPvxSession : public SharedService<pvx::PvxSession> {
 public:
  // The request is bound by rvalue reference and never moved from, so the caller's unique_ptr
  // still owns it after the call. The same holds for the other request operations declared below.
  Future<std::unique_ptr<pvx::LoginResponse>> login(std::unique_ptr<pvx::Login>&&) override;
  Future<std::unique_ptr<pvx::LogoutResponse>> logout(std::unique_ptr<pvx::Logout>&&) override;
  Future<std::unique_ptr<pvx::PingResponse>> ping(std::unique_ptr<pvx::Ping>&&) override;
  // Setters store the value unchecked under mutex_, and an empty string replaces an earlier value
  // like any other.
  void setSessionId(const std::string& sessionId) override;
  // Getters return a copy made under mutex_, so a later set does not change a string the caller
  // already holds.
  std::string getSessionId() override;
  void setUser(const std::wstring& user) override;
  std::wstring getUser() override;
  void setClientString(const std::string& clientString) override;
  std::string getClientString() override;
  void setClientType(const std::string& clientType) override;
  std::string getClientType() override;
  void setLocale(const std::string& locale) override;
  std::string getLocale() override;

 private:
  // Guards the five strings below. Each accessor locks it for itself, so two calls are not one
  // step: a reader between setUser and setLocale sees the new user with the old locale.
  std::mutex mutex_;
  // Empty until the first setSessionId; login does not fill it.
  std::string sessionId_;
  // The one wide string among the properties, so its accessors are generated with std::wstring as
  // their type.
  std::wstring user_;
  std::string clientString_;
  std::string clientType_;
  std::string locale_;
};

// Keeps no permissions: a grant fails and leaves nothing behind for a later revoke or list, which
// fail in the same way.
class CONNECTOR_VISIBLE UnservedAccessControl : public SharedService<pvx::AccessControl> {
 public:
  Future<std::unique_ptr<pvx::PermissionGrantResponse>> grantPermission(
      std::unique_ptr<pvx::PermissionGrant>&&) override;
  Future<std::unique_ptr<pvx::PermissionRevokeResponse>> revokePermission(
      std::unique_ptr<pvx::PermissionRevoke>&&) override;
  Future<std::unique_ptr<pvx::PermissionListResponse>> listPermissions(
      std::unique_ptr<pvx::PermissionList>&&) override;
};

// No file, folder or handle comes into being here. Both handle creators fail, so a caller gets no
// handle to pass on, and closeFileHandle fails whatever request it is given.
class CONNECTOR_VISIBLE UnservedFileAccess : public SharedService<pvx::FileAccess> {
 public:
  Future<std::unique_ptr<pvx::FileCreateResponse>> createFile(
      std::unique_ptr<pvx::FileCreate>&&) override;
  Future<std::unique_ptr<pvx::FileHandleReadOnlyCreateResponse>> createReadOnlyFileHandle(
      std::unique_ptr<pvx::FileHandleReadOnlyCreate>&&) override;
  Future<std::unique_ptr<pvx::FileHandleReadWriteCreateResponse>> createReadWriteFileHandle(
      std::unique_ptr<pvx::FileHandleReadWriteCreate>&&) override;
  Future<std::unique_ptr<pvx::FileHandleCloseResponse>> closeFileHandle(
      std::unique_ptr<pvx::FileHandleClose>&&) override;
  Future<std::unique_ptr<pvx::FileReadResponse>> readFile(
      std::unique_ptr<pvx::FileRead>&&) override;
  Future<std::unique_ptr<pvx::FileContentReadResponse>> readFileContent(
      std::unique_ptr<pvx::FileContentRead>&&) override;
  Future<std::unique_ptr<pvx::FileUpdateResponse>> updateFile(
      std::unique_ptr<pvx::FileUpdate>&&) override;
  Future<std::unique_ptr<pvx::FileContentWriteResponse>> writeFileContent(
      std::unique_ptr<pvx::FileContentWrite>&&) override;
  Future<std::unique_ptr<pvx::FileDeleteResponse>> deleteFile(
      std::unique_ptr<pvx::FileDelete>&&) override;
  Future<std::unique_ptr<pvx::MoveResponse>> move(std::unique_ptr<pvx::Move>&&) override;
  Future<std::unique_ptr<pvx::FileAttributesReadResponse>> readFileAttributes(
      std::unique_ptr<pvx::FileAttributesRead>&&) override;
  Future<std::unique_ptr<pvx::FolderCreateResponse>> createFolder(
      std::unique_ptr<pvx::FolderCreate>&&) override;
  Future<std::unique_ptr<pvx::FolderListResponse>> listFolder(
      std::unique_ptr<pvx::FolderList>&&) override;
  Future<std::unique_ptr<pvx::FolderDeleteResponse>> deleteFolder(
      std::unique_ptr<pvx::FolderDelete>&&) override;
  Future<std::unique_ptr<pvx::SharedContentListResponse>> listSharedContent(
      std::unique_ptr<pvx::SharedContentList>&&) override;
  Future<std::unique_ptr<pvx::PublicAccessUrlGetResponse>> getPublicAccessUrl(
      std::unique_ptr<pvx::PublicAccessUrlGet>&&) override;
};

// Holds no versions; listVersions fails instead of answering an empty list, so its outcome cannot
// be mistaken for a file without versions.
class CONNECTOR_VISIBLE UnservedVersioning : public SharedService<pvx::Versioning> {
 public:
  Future<std::unique_ptr<pvx::VersionListResponse>> listVersions(
      std::unique_ptr<pvx::VersionList>&&) override;
  Future<std::unique_ptr<pvx::VersionRestoreResponse>> restoreVersion(
      std::unique_ptr<pvx::VersionRestore>&&) override;
};

// Results here are plain values and not response messages, but a lookup still ends in an error and
// not in an empty vector.
class CONNECTOR_VISIBLE UnservedFileSharingService
    : public SharedService<file_sharing::v1::FileSharingService> {
 public:
  Future<std::vector<std::wstring>> create(const std::wstring&,
                                           std::vector<std::wstring>&&) override;
  Future<std::vector<std::wstring>> update(const std::wstring&,
                                           std::vector<std::wstring>&&) override;
  // Ends in a failed future, which is different from an answer of false.
  Future<bool> remove(const std::wstring&) override;
  Future<std::vector<std::wstring>> getConsumers(const std::wstring&) override;
};

class CONNECTOR_VISIBLE UnservedHitchhikerService
    : public SharedService<hitchhiker::v1::HitchhikerService> {
 public:
  // The message is not queued or moved from; it stays with the caller's unique_ptr.
  Future<bool> queueMessage(const std::string&, std::unique_ptr<Message>&&) override;
  // The value type holds unique_ptr elements, so a result of this type can be moved but not
  // copied.
  Future<std::unordered_map<std::string, std::vector<std::unique_ptr<Message>>>> getQueuedMessages()
      override;
};

// A set passed to registerBehaviorSet is not remembered, so getBehavior fails regardless of
// earlier calls.
class CONNECTOR_VISIBLE UnservedBehaviors : public SharedService<shadow_files::Behaviors> {
 public:
  Future<std::string> getBehavior(const std::string&, const std::string&) override;
  Future<bool> registerBehaviorSet(const std::string&,
                                   std::unordered_map<std::string, std::string>&&) override;
  Future<bool> unregisterBehaviorSet(const std::string&) override;
  Future<std::string> pushBehaviorSet(const std::string&) override;
  Future<bool> removeBehaviorSet(const std::string&) override;
};

// Keeps no path list; the vectors are left unmoved in the caller's hands.
class CONNECTOR_VISIBLE UnservedPathManager : public SharedService<shadow_files::PathManager> {
 public:
  Future<bool> addPaths(std::vector<std::wstring>&&) override;
  Future<bool> removePaths(std::vector<std::wstring>&&) override;
};

// addToPath and removeFromPath do not affect requiresPath, which fails for an empty list too.
class CONNECTOR_VISIBLE UnservedShadowService
    : public SharedService<shadow_files::v1::ShadowService> {
 public:
  Future<bool> loadClientTypeFile(const std::wstring&, const std::wstring&) override;
  Future<std::vector<std::wstring>> getUseCaseDirectories(const std::string&) override;
  Future<bool> addToPath(const std::string&) override;
  Future<bool> removeFromPath(const std::string&) override;
  Future<bool> requiresPath(std::vector<std::string>&&) override;
};

class CONNECTOR_VISIBLE UnservedMobileConfigurationService
    : public SharedService<shadow_files::v1::MobileConfigurationService> {
 public:
  // Defaulted in the source file, while the other classes here leave their destructor implicit.
  ~UnservedMobileConfigurationService() override;
  Future<bool> setBgColor() override;
  Future<bool> resetBgColor() override;
  // Returns void, so there is no future to carry the error: the call ends without an effect and
  // without a sign to the caller.
  void changeDefaultFigureColor(std::vector<double>) override;
};

}  // namespace connector::stand_in
