/*
 * Supplies the bodies behind the unserved service classes. Operations whose response type is the
 * request's name plus Response are generated by one macro and the session properties by another;
 * operations with other signatures are written out. The failing bodies differ only in the type
 * given to unserved, which must be the value type of the future they return.
 */
#include "connector/stand_in/unserved_services.h"

namespace connector::stand_in {

// One cloud-drive request operation: REQUEST in, a failed future of
// REQUEST##Response out.
#define TW_UNSERVED_PVX(CLASS, NAME, REQUEST)                                                    \
  Future<std::unique_ptr<pvx::REQUEST##Response>> CLASS::NAME(std::unique_ptr<pvx::REQUEST>&&) { \
    return unserved<std::unique_ptr<pvx::REQUEST##Response>>();                                  \
  }

// Expands to UnservedPvxSession::login taking a pvx::Login and returning a future of
// pvx::LoginResponse. The request is given without its namespace, because the macro adds pvx::
// itself and pastes Response onto the bare name. A row without a matching declaration in the class
// does not compile.
TW_UNSERVED_PVX(UnservedPvxSession, login, Login)
TW_UNSERVED_PVX(UnservedPvxSession, logout, Logout)
TW_UNSERVED_PVX(UnservedPvxSession, ping, Ping)

#define TW_KEPT_PROPERTY(TYPE, SET, GET, FIELD)     \
  void UnservedPvxSession::SET(const TYPE& value) { \
    std::lock_guard<std::mutex> lock(mutex_);       \
    FIELD = value;                                  \
  }                                                 \
  TYPE UnservedPvxSession::GET() {                  \
    std::lock_guard<std::mutex> lock(mutex_);       \
    return FIELD;                                   \
  }

TW_KEPT_PROPERTY(std::string, setSessionId, getSessionId, sessionId_)
TW_KEPT_PROPERTY(std::wstring, setUser, getUser, user_)
TW_KEPT_PROPERTY(std::string, setClientString, getClientString, clientString_)
TW_KEPT_PROPERTY(std::string, setClientType, getClientType, clientType_)
TW_KEPT_PROPERTY(std::string, setLocale, getLocale, locale_)
#undef TW_KEPT_PROPERTY

TW_UNSERVED_PVX(UnservedAccessControl, grantPermission, PermissionGrant)
TW_UNSERVED_PVX(UnservedAccessControl, revokePermission, PermissionRevoke)
TW_UNSERVED_PVX(UnservedAccessControl, listPermissions, PermissionList)

TW_UNSERVED_PVX(UnservedFileAccess, createFile, FileCreate)
TW_UNSERVED_PVX(UnservedFileAccess, createReadOnlyFileHandle, FileHandleReadOnlyCreate)
TW_UNSERVED_PVX(UnservedFileAccess, createReadWriteFileHandle, FileHandleReadWriteCreate)
TW_UNSERVED_PVX(UnservedFileAccess, closeFileHandle, FileHandleClose)
TW_UNSERVED_PVX(UnservedFileAccess, readFile, FileRead)
TW_UNSERVED_PVX(UnservedFileAccess, readFileContent, FileContentRead)
TW_UNSERVED_PVX(UnservedFileAccess, updateFile, FileUpdate)
TW_UNSERVED_PVX(UnservedFileAccess, writeFileContent, FileContentWrite)
TW_UNSERVED_PVX(UnservedFileAccess, deleteFile, FileDelete)
TW_UNSERVED_PVX(UnservedFileAccess, move, Move)
TW_UNSERVED_PVX(UnservedFileAccess, readFileAttributes, FileAttributesRead)
TW_UNSERVED_PVX(UnservedFileAccess, createFolder, FolderCreate)
TW_UNSERVED_PVX(UnservedFileAccess, listFolder, FolderList)
TW_UNSERVED_PVX(UnservedFileAccess, deleteFolder, FolderDelete)
TW_UNSERVED_PVX(UnservedFileAccess, listSharedContent, SharedContentList)
TW_UNSERVED_PVX(UnservedFileAccess, getPublicAccessUrl, PublicAccessUrlGet)

TW_UNSERVED_PVX(UnservedVersioning, listVersions, VersionList)
TW_UNSERVED_PVX(UnservedVersioning, restoreVersion, VersionRestore)
#undef TW_UNSERVED_PVX

using Texts = std::vector<std::wstring>;

// Texts is only an alias, so this matches the header's std::vector<std::wstring>&& exactly. The
// vector is not moved from and keeps its contents.
Future<Texts> UnservedFileSharingService::create(const std::wstring&, Texts&&) {
  return unserved<Texts>();
}
// Fails whether or not the name was passed to create before, as nothing is stored between calls.
Future<Texts> UnservedFileSharingService::update(const std::wstring&, Texts&&) {
  return unserved<Texts>();
}
Future<bool> UnservedFileSharingService::remove(const std::wstring&) { return unserved<bool>(); }
// Fails for known and unknown names alike; an empty vector would read as a valid answer.
Future<Texts> UnservedFileSharingService::getConsumers(const std::wstring&) {
  return unserved<Texts>();
}

using Queued = std::unordered_map<std::string, std::vector<std::unique_ptr<Message>>>;

// Neither parameter is named, so the message cannot be consumed here and remains the caller's to
// send or drop.
Future<bool> UnservedHitchhikerService::queueMessage(const std::string&,
                                                     std::unique_ptr<Message>&&) {
  return unserved<bool>();
}
// Queued contains unique_ptr elements and cannot be copied, but a failed future needs no value of
// it to be built.
Future<Queued> UnservedHitchhikerService::getQueuedMessages() { return unserved<Queued>(); }

// Both keys are ignored, and no default text is returned in place of the error.
Future<std::string> UnservedBehaviors::getBehavior(const std::string&, const std::string&) {
  return unserved<std::string>();
}
// The map is left with the caller, so an empty map and a full one get the same treatment.
Future<bool> UnservedBehaviors::registerBehaviorSet(
    const std::string&, std::unordered_map<std::string, std::string>&&) {
  return unserved<bool>();
}
Future<bool> UnservedBehaviors::unregisterBehaviorSet(const std::string&) {
  return unserved<bool>();
}
// The value is text here, unlike the bool of the other set operations, so unserved is given
// std::string.
Future<std::string> UnservedBehaviors::pushBehaviorSet(const std::string&) {
  return unserved<std::string>();
}
Future<bool> UnservedBehaviors::removeBehaviorSet(const std::string&) { return unserved<bool>(); }

// An empty list fails as well; there is no shortcut for having nothing to add.
Future<bool> UnservedPathManager::addPaths(Texts&&) { return unserved<bool>(); }
Future<bool> UnservedPathManager::removePaths(Texts&&) { return unserved<bool>(); }

Future<bool> UnservedShadowService::loadClientTypeFile(const std::wstring&, const std::wstring&) {
  return unserved<bool>();
}
// Takes a narrow string but would yield wide ones, hence Texts as the future's value type.
Future<Texts> UnservedShadowService::getUseCaseDirectories(const std::string&) {
  return unserved<Texts>();
}
Future<bool> UnservedShadowService::addToPath(const std::string&) { return unserved<bool>(); }
Future<bool> UnservedShadowService::removeFromPath(const std::string&) { return unserved<bool>(); }
// The parameter holds narrow strings, so the Texts alias does not fit and the type is spelled out.
Future<bool> UnservedShadowService::requiresPath(std::vector<std::string>&&) {
  return unserved<bool>();
}

UnservedMobileConfigurationService::~UnservedMobileConfigurationService() = default;
// Fails without any earlier state to consult, so the order of setBgColor and resetBgColor makes no
// difference.
Future<bool> UnservedMobileConfigurationService::setBgColor() { return unserved<bool>(); }
Future<bool> UnservedMobileConfigurationService::resetBgColor() { return unserved<bool>(); }
// The vector arrives by value and is destroyed with the call.
void UnservedMobileConfigurationService::changeDefaultFigureColor(std::vector<double>) {}

}  // namespace connector::stand_in
