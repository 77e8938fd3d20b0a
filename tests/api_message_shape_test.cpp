// The shape of the exported messages as the implementation libraries and
// peers bind to it: the order of bases and fields in each class, and which
// constructors exist with which defaults.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "api_recorders.h"
#include "connector/common/v1/fault.h"
#include "connector/common/v1/message.h"
#include "connector/common/v1/response.h"
#include "connector/detail/type_name.h"
#include "connector/file_sharing/v1/file_sharing_service.h"
#include "connector/hitchhiker/v1/hitchhiker_service.h"
#include "connector/json/json_serializer.h"
#include "connector/pvx/access_control.h"
#include "connector/pvx/file_access.h"
#include "connector/pvx/pvx_session.h"
#include "connector/pvx/versioning.h"
#include "connector/shadow_files/behaviors.h"
#include "connector/shadow_files/path_manager.h"
#include "connector/shadow_files/v1/mobile_configuration_service.h"
#include "connector/shadow_files/v1/shadow_service.h"

namespace apitest {
namespace {

using connector::ServiceMessage;
using Offsets = std::vector<std::ptrdiff_t>;

// Byte offsets of the given parts (base subobjects or fields) of `object`.
template <class T, class... Parts>
Offsets offsets(const T& object, const Parts&... parts) {
  // Offsets are measured on a live object because offsetof cannot name a base and is only
  // conditionally supported for classes that are not standard layout. Casting to const char* makes
  // the subtraction count bytes, and std::addressof still gives the real address if a class
  // overloads operator&.
  const char* start = reinterpret_cast<const char*>(std::addressof(object));
  // The pack expands to one entry per argument in the order the caller wrote them, not sorted. An
  // object at address 1000 with parts at 1008 and 1040 gives {8, 40}. Each argument must be a
  // reference into the object itself: a copy, or a bit-field, which would bind to a temporary,
  // gives a distance that means nothing.
  return {(reinterpret_cast<const char*>(std::addressof(parts)) - start)...};
}

// Gives offsets() a base subobject to measure, since a base has no member name to write. Base is
// spelled out by the caller and T is deduced. An ambiguous or inaccessible base does not compile,
// so each use also checks the inheritance itself.
template <class Base, class T>
const Base& part(const T& object) {
  // The upcast moves the address to where Base starts inside the object and copies nothing. That
  // is why the address of the result can be compared with the address of the whole object.
  return static_cast<const Base&>(object);
}

// One class to check. The label exists only to name the class in a failure, since all cases of a
// test run through the same loop.
struct LayoutCase {
  std::string label;
  Offsets parts;  // in the order the class declares them
};

// T supplies only the label. Nothing ties it to the object that the offsets were measured on, so a
// caller has to name the same class in both places or a failure will point to the wrong one.
template <class T>
LayoutCase layout(Offsets parts) {
  return {connector::detail::typeName<T>(), std::move(parts)};
}

// Checks order only. Offsets {0, 8, 40} pass, while {0, 40, 8} fail at part 2 because 40 is not
// below 8. Exact offsets, padding and sizes are not compared, so a field left out of a list goes
// unnoticed as long as the listed ones still ascend.
void expectAscending(const std::vector<LayoutCase>& cases) {
  for (const LayoutCase& c : cases) {
    // A list with fewer than two parts has no pair to compare and would pass without testing
    // anything. ASSERT_GE returns from this function at once, so later cases are not checked after
    // such a failure. It also requires the function to return void.
    ASSERT_GE(c.parts.size(), 2u) << c.label;
    // Starts at 1 because each part is compared with the one before it.
    for (size_t i = 1; i < c.parts.size(); ++i) {
      // The comparison is strict, so two parts at the same offset fail too, as can happen with an
      // empty base and the member after it. EXPECT_LT lets the loop go on, so one run reports
      // every misplaced part. The index printed counts from 0 and belongs to the later part of the
      // pair.
      EXPECT_LT(c.parts[i - 1], c.parts[i]) << c.label << ", part " << i;
    }
  }
}

// The offsets are taken at run time from real instances, so each class below has to be
// constructible here. If a field or base is renamed or removed, the test stops compiling; if one
// is moved, it compiles and fails.
TEST(ApiMessageShapeTest, SessionPartsInDeclarationOrder) {
  using namespace session;
  using V1 = connector::common::v1::Message;
  using Response = connector::common::v1::Response;
  using SM = ServiceMessage<SessionServiceProvider>;
  // This record is given values because it has no default constructor, which the constructor test
  // below also expects. The values themselves do not matter: only the addresses of the fields are
  // used.
  const CommandHistoryItem item(L"c", "d");
  // A const object without an initializer compiles only if its class sets up its own members,
  // through a user-provided default constructor or default member initializers. These declarations
  // therefore ask slightly more of the classes than std::is_constructible does.
  const SessionData data;
  const NewSession newSession;
  const LoadSession load;
  const DeleteSession remove;
  const ListSession list;
  const SaveSession save;
  const NewSessionResponse newReply;
  const LoadSessionResponse loadReply;
  const ListSessionResponse listReply;
  const DeleteSessionResponse deleteReply;
  // V1 is the versioned message base and is a different class from connector::Message, which the
  // replies list as their first part. The alias keeps the two apart. Both shared bases are also
  // measured on their own, because a case for a derived class shows only where a base starts, not
  // the order inside it.
  const V1 versioned;
  const Response response;
  // The requests are listed as typed-delivery base, versioned base, then their own fields. The
  // replies are listed as connector::Message, Response, then their own field.
  // DeleteSessionResponse lists no field of its own, so its two bases just reach the minimum of
  // two parts that expectAscending demands.
  expectAscending({
      layout<CommandHistoryItem>(offsets(item, item.command, item.data)),
      layout<SessionData>(offsets(data, data.name, data.commandHistory, data.textValue,
                                  data.textList, data.jsonText)),
      layout<V1>(offsets(versioned, versioned.messageId, versioned.version)),
      layout<Response>(offsets(response, part<V1>(response), response.faults)),
      layout<NewSession>(offsets(newSession, part<SM>(newSession), part<V1>(newSession),
                                 newSession.name, newSession.scope)),
      layout<LoadSession>(offsets(load, part<SM>(load), part<V1>(load), load.name, load.scope)),
      layout<DeleteSession>(
          offsets(remove, part<SM>(remove), part<V1>(remove), remove.name, remove.scope)),
      layout<ListSession>(offsets(list, part<SM>(list), part<V1>(list), list.scope)),
      layout<SaveSession>(offsets(save, part<SM>(save), part<V1>(save), save.session, save.scope)),
      layout<NewSessionResponse>(offsets(newReply, part<connector::Message>(newReply),
                                         part<Response>(newReply), newReply.session)),
      layout<LoadSessionResponse>(offsets(loadReply, part<connector::Message>(loadReply),
                                          part<Response>(loadReply), loadReply.session)),
      layout<ListSessionResponse>(offsets(listReply, part<connector::Message>(listReply),
                                          part<Response>(listReply), listReply.sessions)),
      layout<DeleteSessionResponse>(
          offsets(deleteReply, part<connector::Message>(deleteReply), part<Response>(deleteReply))),
  });
}

// Follows the same pattern as the session messages: delivery base before versioned base in
// requests, connector::Message before Response in replies. SM has to be redefined for this
// provider, because ServiceMessage is a template and each provider gives a distinct base class.
TEST(ApiMessageShapeTest, FileSharingPartsInDeclarationOrder) {
  using namespace sharing;
  using V1 = connector::common::v1::Message;
  using Response = connector::common::v1::Response;
  using SM = ServiceMessage<FileSharingServiceProvider>;
  const Share share;
  const CreateShare create;
  const UpdateShare update;
  const DeleteShare remove;
  const GetShareInfo info;
  const CreateShareResponse created;
  const UpdateShareResponse updated;
  const GetShareInfoResponse described;
  // Share is a plain record here, so its list holds fields only. CreateShareResponse is covered by
  // its two bases alone, whereas the update and info replies also have to keep their shares behind
  // both bases.
  expectAscending({
      layout<Share>(offsets(share, share.item, share.itemDetail, share.consumers)),
      layout<CreateShare>(offsets(create, part<SM>(create), part<V1>(create), create.shares)),
      layout<UpdateShare>(offsets(update, part<SM>(update), part<V1>(update), update.shares)),
      layout<DeleteShare>(offsets(remove, part<SM>(remove), part<V1>(remove), remove.items)),
      layout<GetShareInfo>(offsets(info, part<SM>(info), part<V1>(info), info.items)),
      layout<CreateShareResponse>(
          offsets(created, part<connector::Message>(created), part<Response>(created))),
      layout<UpdateShareResponse>(offsets(updated, part<connector::Message>(updated),
                                          part<Response>(updated), updated.shares)),
      layout<GetShareInfoResponse>(offsets(described, part<connector::Message>(described),
                                           part<Response>(described), described.shares)),
  });
}

TEST(ApiMessageShapeTest, ShadowJsonAndHitchhikerPartsInDeclarationOrder) {
  // Both texts have to be passed, since the class accepts neither an empty argument list nor a
  // single text. Their contents play no part in the layout.
  const shadow::LoadClientTypeFile load(L"a", L"b");
  // A null body is enough here: offsets() takes the address of the pointer member and never looks
  // at what it points to. The same holds for the null message in the next object.
  const json::OpaqueMessage opaque("t", nullptr);
  const hitchhiker::QueueHitchhiker queue("k", nullptr);
  // These three requests are listed without a versioned base, so their own fields are compared
  // directly with the delivery base.
  expectAscending({
      layout<shadow::LoadClientTypeFile>(
          offsets(load, part<ServiceMessage<shadow::ShadowServiceProvider>>(load), load.firstText,
                  load.secondText)),
      layout<json::OpaqueMessage>(offsets(opaque,
                                          part<ServiceMessage<json::OpaqueServiceProvider>>(opaque),
                                          opaque.typeName, opaque.body)),
      // The carried message is declared last so that it is destroyed first.
      layout<hitchhiker::QueueHitchhiker>(
          offsets(queue, part<ServiceMessage<hitchhiker::HitchhikerServiceProvider>>(queue),
                  queue.key, queue.message)),
  });
}

// In these requests the base that carries request data comes before the typed-delivery base, the
// reverse of the session and file-sharing requests, where ServiceMessage comes first. Copying a
// list from those tests would therefore fail here.
TEST(ApiMessageShapeTest, CloudDriveSessionAndAccessControlPartsInDeclarationOrder) {
  using namespace pvx;
  using SessionSM = ServiceMessage<PvxSessionServiceProvider>;
  using AccessSM = ServiceMessage<AccessControlServiceProvider>;
  const PvxBaseRequest base;
  const SessionRequest request;
  const Resource resource;
  const Login login;
  const Logout logout;
  const Ping ping;
  const LoginResponse loginReply;
  const Permission permission;
  const PermissionGrant grant;
  const PermissionList list;
  const PermissionRevoke revoke;
  // Login builds directly on PvxBaseRequest, while the other requests here go through
  // SessionRequest, whose own case places sessionId after the PvxBaseRequest part. Logout and Ping
  // list no fields, so only the order of their two bases is checked. LoginResponse is listed by
  // its fields alone, unlike the session replies.
  expectAscending({
      layout<PvxBaseRequest>(offsets(base, base.commonText1, base.commonText2)),
      layout<SessionRequest>(offsets(request, part<PvxBaseRequest>(request), request.sessionId)),
      layout<Resource>(offsets(resource, resource.wideText1, resource.wideText2)),
      layout<Login>(offsets(login, part<PvxBaseRequest>(login), part<SessionSM>(login), login.user,
                            login.loginData)),
      layout<Logout>(offsets(logout, part<SessionRequest>(logout), part<SessionSM>(logout))),
      layout<Ping>(offsets(ping, part<SessionRequest>(ping), part<SessionSM>(ping))),
      layout<LoginResponse>(offsets(loginReply, loginReply.text, loginReply.number)),
      layout<Permission>(offsets(permission, permission.resource, permission.subject,
                                 permission.text1, permission.text2, permission.text3)),
      layout<PermissionGrant>(offsets(grant, part<SessionRequest>(grant), part<AccessSM>(grant),
                                      grant.resource, grant.subject, grant.operation, grant.flag)),
      layout<PermissionList>(
          offsets(list, part<SessionRequest>(list), part<AccessSM>(list), list.resource)),
      layout<PermissionRevoke>(
          offsets(revoke, part<SessionRequest>(revoke), part<AccessSM>(revoke), revoke.text)),
  });
}

TEST(ApiMessageShapeTest, CloudDriveFileAccessPartsInDeclarationOrder) {
  using namespace pvx;
  using SM = ServiceMessage<FileAccessServiceProvider>;
  const VersionInfo version;
  const FileAttributes attributes;
  const FileSummary file;
  const FolderSummary folder;
  // The shared summaries are measured from the text field inside their base, not from the start of
  // the base. The FileSummary and FolderSummary cases show text to be the last of their listed
  // fields, so this places resource behind all of them, which the start of the base alone would
  // not prove.
  const SharedFileSummary sharedFile;
  const SharedFolderSummary sharedFolder;
  const SharedContent content;
  const FileCreate create;
  // This request, the read-write one and FileRead list three bases, with VersionInfo in the
  // middle. Their lists follow the order in memory, not the order in which the classes name their
  // bases, so rearranging a list to match the class declaration would make it fail.
  const FileHandleReadOnlyCreate readOnly;
  const FileHandleReadWriteCreate readWrite;
  const FileHandleClose close;
  const FileRead read;
  const FileUpdate update;
  const FileContentWrite write;
  const Move move;
  const FolderDelete folderDelete;
  // The replies of this API are listed by their fields alone, with no message base in front, so
  // the first field is the first part compared.
  const FileHandleReadWriteCreateResponse readWriteReply;
  const FileReadResponse readReply;
  const FileContentReadResponse contentReply;
  const FolderListResponse listing;
  // A dynamic base is laid out first, so the version part of a versioned
  // request follows its session part although it is declared before it; it
  // still precedes the typed-delivery part.
  expectAscending({
      layout<VersionInfo>(offsets(version, version.versionText, version.versionNumber)),
      layout<FileAttributes>(offsets(attributes, attributes.text, attributes.wideText,
                                     attributes.number1, attributes.number2, attributes.number3,
                                     attributes.flag, attributes.text2)),
      layout<FileSummary>(offsets(file, file.wideText, file.number1, file.number2, file.number3,
                                  file.flag, file.text)),
      layout<FolderSummary>(offsets(folder, folder.wideText, folder.number1, folder.number2,
                                    folder.flag, folder.text)),
      layout<SharedFileSummary>(
          offsets(sharedFile, part<FileSummary>(sharedFile).text, sharedFile.resource)),
      layout<SharedFolderSummary>(
          offsets(sharedFolder, part<FolderSummary>(sharedFolder).text, sharedFolder.resource)),
      layout<SharedContent>(offsets(content, content.wideText, content.files, content.folders)),
      layout<FileCreate>(offsets(create, part<SessionRequest>(create), part<SM>(create),
                                 create.resource, create.content, create.contentType, create.flag)),
      layout<FileHandleReadOnlyCreate>(offsets(readOnly, part<SessionRequest>(readOnly),
                                               part<VersionInfo>(readOnly), part<SM>(readOnly),
                                               readOnly.resource)),
      layout<FileHandleReadWriteCreate>(offsets(readWrite, part<SessionRequest>(readWrite),
                                                part<VersionInfo>(readWrite), part<SM>(readWrite),
                                                readWrite.resource, readWrite.mode,
                                                readWrite.contentType, readWrite.flag)),
      layout<FileHandleClose>(offsets(close, part<SessionRequest>(close), part<SM>(close),
                                      close.handle, close.operation, close.flag)),
      layout<FileRead>(offsets(read, part<SessionRequest>(read), part<VersionInfo>(read),
                               part<SM>(read), read.resource)),
      layout<FileUpdate>(offsets(update, part<SessionRequest>(update), part<SM>(update),
                                 update.resource, update.content, update.contentType, update.flag)),
      layout<FileContentWrite>(offsets(write, part<SessionRequest>(write), part<SM>(write),
                                       write.handle, write.content, write.number)),
      layout<Move>(
          offsets(move, part<SessionRequest>(move), part<SM>(move), move.from, move.to, move.flag)),
      layout<FolderDelete>(offsets(folderDelete, part<SessionRequest>(folderDelete),
                                   part<SM>(folderDelete), folderDelete.resource,
                                   folderDelete.flag)),
      layout<FileHandleReadWriteCreateResponse>(offsets(
          readWriteReply, readWriteReply.handle, readWriteReply.number, readWriteReply.flag)),
      layout<FileReadResponse>(
          offsets(readReply, readReply.content, readReply.number, readReply.contentType)),
      layout<FileContentReadResponse>(offsets(contentReply, contentReply.content,
                                              contentReply.number1, contentReply.number2,
                                              contentReply.number3, contentReply.contentType)),
      layout<FolderListResponse>(offsets(listing, listing.folder, listing.files, listing.folders)),
  });
}

TEST(ApiMessageShapeTest, CloudDriveVersioningPartsInDeclarationOrder) {
  using namespace pvx;
  using SM = ServiceMessage<VersioningServiceProvider>;
  const VersionSummary summary;
  const VersionList list;
  // VersionRestore holds versionText and versionNumber as fields of its own instead of through a
  // VersionInfo base. They are therefore expected after the delivery base, whereas in FileRead the
  // version part comes before it.
  const VersionRestore restore;
  const VersionListResponse listed;
  const VersionRestoreResponse restored;
  expectAscending({
      layout<VersionSummary>(
          offsets(summary, summary.versionText, summary.number1, summary.number2)),
      layout<VersionList>(offsets(list, part<SessionRequest>(list), part<SM>(list), list.resource)),
      layout<VersionRestore>(offsets(restore, part<SessionRequest>(restore), part<SM>(restore),
                                     restore.resource, restore.versionText, restore.versionNumber,
                                     restore.flag)),
      layout<VersionListResponse>(offsets(listed, listed.wideText, listed.versions)),
      layout<VersionRestoreResponse>(
          offsets(restored, restored.versionText, restored.versionNumber)),
  });
}

// Holds both the finding and the expectation, so that a constructor that must not exist can be
// tested like one that must. The answer is worked out at compile time but compared at run time, so
// a mismatch is a reported failure and not a build error.
struct ConstructorCase {
  std::string label;
  bool exists;
  bool expected;
};

// T and Args are written out by the caller. A plain type such as Id stands for an rvalue argument,
// the same as Id&&, while const SessionData& stands for an lvalue. That difference is what
// separates a copy from a move in the cases below.
template <class T, class... Args>
ConstructorCase constructible(bool expected) {
  // The fold puts a semicolon after each argument type, so a class T with arguments A and B is
  // labelled T(A;B;). The empty string at the end gives the fold a value when there are no
  // arguments, and the label is then T(). The trait counts default arguments and implicit
  // conversions as well, so true means that the call would compile, not that a constructor with
  // exactly these parameters is declared.
  return {connector::detail::typeName<T>() + "(" +
              ((connector::detail::typeName<Args>() + ";") + ... + std::string()) + ")",
          std::is_constructible_v<T, Args...>, expected};
}

// Checks every case even after a failure, so one run lists all constructors that differ.
void expectConstructors(const std::vector<ConstructorCase>& cases) {
  for (const ConstructorCase& c : cases) EXPECT_EQ(c.exists, c.expected) << c.label;
}

using Faults = std::vector<connector::common::v1::Fault>;
using Id = std::string;

// Which argument lists have defaults: those of the constructors without a
// message id, and in the file-sharing requests also the list after an id.
TEST(ApiMessageShapeTest, SessionAndFileSharingConstructorsAndDefaults) {
  using namespace session;
  using namespace sharing;
  using WideTexts = std::vector<std::wstring>;
  // Accepted and refused lists are paired to fix where the defaults stop. NewSession takes an id
  // with two texts but not an id with one, so the last text has no default there; CreateShare
  // takes an id alone, so its shares have one. SessionData refuses a const reference and accepts
  // an rvalue, which makes it movable but not copyable. Giving any refused list a default turns
  // its row from false to true and fails the test.
  expectConstructors({
      constructible<NewSession>(true),
      constructible<NewSession, Id, std::wstring, std::wstring>(true),
      constructible<NewSession, Id, std::wstring>(false),
      constructible<ListSession, Id, std::wstring>(true),
      constructible<ListSession, Id>(false),
      constructible<SaveSession, Id, SessionData&&>(false),
      constructible<NewSessionResponse>(true),
      constructible<NewSessionResponse, Faults&&>(true),
      constructible<NewSessionResponse, Id, SessionData&&>(false),
      constructible<ListSessionResponse, Id, WideTexts&&>(false),
      constructible<DeleteSessionResponse, Id, Faults&&>(true),
      constructible<DeleteSessionResponse, Id>(false),
      constructible<CommandHistoryItem>(false),
      constructible<SessionData, const SessionData&>(false),
      constructible<SessionData, SessionData&&>(true),
      constructible<CreateShare, Id>(true),
      constructible<UpdateShare, Id>(true),
      constructible<DeleteShare, Id>(true),
      constructible<GetShareInfo, Id>(true),
      constructible<UpdateShareResponse, Id, std::vector<Share>&&>(false),
      constructible<CreateShareResponse, Id>(false),
      constructible<Share, std::wstring>(false),
  });
}

TEST(ApiMessageShapeTest, RequestsThatMustBeGivenTheirFields) {
  // Each request is tried with no arguments and with one fewer than it needs. The layout test
  // builds the same three requests with two arguments, so together they show that both are
  // required. For LoadClientTypeFileResponse only the empty list is ruled out.
  expectConstructors({
      constructible<shadow::LoadClientTypeFile>(false),
      constructible<shadow::LoadClientTypeFile, std::wstring>(false),
      constructible<shadow::LoadClientTypeFileResponse>(false),
      constructible<json::OpaqueMessage>(false),
      constructible<json::OpaqueMessage, std::string>(false),
      constructible<hitchhiker::QueueHitchhiker>(false),
      constructible<hitchhiker::QueueHitchhiker, std::string>(false),
  });
}

TEST(ApiMessageShapeTest, EveryCloudDriveMessageAndRecordIsFullyDefaulted) {
  using namespace pvx;
  // Only the call without arguments is tested. For classes that a layout test above declares as
  // const objects, losing that constructor already breaks the build. For the others, such as
  // FileDelete, FolderList and PingResponse, these rows are the check. A new message gets no
  // coverage until it has its own row.
  expectConstructors({
      constructible<PvxBaseRequest>(true),
      constructible<SessionRequest>(true),
      constructible<Resource>(true),
      constructible<Login>(true),
      constructible<Logout>(true),
      constructible<Ping>(true),
      constructible<LoginResponse>(true),
      constructible<PingResponse>(true),
      constructible<Permission>(true),
      constructible<PermissionGrant>(true),
      constructible<PermissionList>(true),
      constructible<PermissionRevoke>(true),
      constructible<PermissionGrantResponse>(true),
      constructible<PermissionListResponse>(true),
      constructible<VersionInfo>(true),
      constructible<FileAttributes>(true),
      constructible<FileSummary>(true),
      constructible<FolderSummary>(true),
      constructible<SharedFileSummary>(true),
      constructible<SharedFolderSummary>(true),
      constructible<SharedContent>(true),
      constructible<FileCreate>(true),
      constructible<FileHandleReadOnlyCreate>(true),
      constructible<FileHandleReadWriteCreate>(true),
      constructible<FileHandleClose>(true),
      constructible<FileRead>(true),
      constructible<FileUpdate>(true),
      constructible<FileContentWrite>(true),
      constructible<FileDelete>(true),
      constructible<Move>(true),
      constructible<FileAttributesRead>(true),
      constructible<FolderCreate>(true),
      constructible<FolderList>(true),
      constructible<FolderDelete>(true),
      constructible<PublicAccessUrlGet>(true),
      constructible<FileCreateResponse>(true),
      constructible<FileHandleReadOnlyCreateResponse>(true),
      constructible<FileHandleReadWriteCreateResponse>(true),
      constructible<FileReadResponse>(true),
      constructible<FileContentReadResponse>(true),
      constructible<FileUpdateResponse>(true),
      constructible<FileContentWriteResponse>(true),
      constructible<FileAttributesReadResponse>(true),
      constructible<FolderListResponse>(true),
      constructible<SharedContentListResponse>(true),
      constructible<PublicAccessUrlGetResponse>(true),
      constructible<VersionSummary>(true),
      constructible<VersionList>(true),
      constructible<VersionRestore>(true),
      constructible<VersionListResponse>(true),
      constructible<VersionRestoreResponse>(true),
  });
}

// The table slot of a virtual operation (Itanium ABI: a pointer to a virtual
// member holds one plus the slot's byte offset).
template <class Member>
std::ptrdiff_t slot(Member member) {
  // A pointer to member cannot be cast to an integer, so its bytes are copied. Under this ABI it
  // has two words, and sizeof word limits the copy to the first, which identifies the function.
  // The second, an adjustment to the object pointer, is ignored.
  std::ptrdiff_t word;
  std::memcpy(&word, &member, sizeof word);
  // With 8-byte pointers, the third table entry lies at byte 16, so the word is 17 and (17 - 1) /
  // 8 gives slot 2. The argument must point to a virtual member: for any other function the word
  // is a code address and the result is no slot. The cast keeps the division signed, as sizeof is
  // unsigned.
  return (word - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// The expected slots are not stored, because they follow from first and from each operation's
// position in the list.
struct TableCase {
  std::string label;
  std::ptrdiff_t first;  // slot of the first operation after the inherited ones
  std::vector<std::ptrdiff_t> slots;
};

template <class I>
TableCase table(std::ptrdiff_t first, std::vector<std::ptrdiff_t> slots) {
  return {connector::detail::typeName<I>(), first, std::move(slots)};
}

// The order of the operations binds the implementation libraries, which
// derive from these interfaces. The destructor takes the first two slots.
TEST(ApiMessageShapeTest, ServiceInterfaceOperationsInTableOrder) {
  namespace sf = connector::shadow_files;
  using json::JsonObject;
  using json::JsonSerializer;
  using MessagePtr = std::unique_ptr<connector::Message>;
  using Stream = json::ByteStream;
  // Each list must follow the declaration order of its interface. Overloads take a slot each, so
  // the JsonSerializer entries use static_cast with a full signature to pick one; the bare name
  // would be ambiguous. Its 13 operations fill slots 2 to 14. getPtr closes every list, so an
  // operation inserted before it shifts getPtr and fails the test, while one added after it is not
  // checked until it is listed.
  const TableCase cases[] = {
      table<sharing::FileSharingService>(2, {slot(&sharing::FileSharingService::create),
                                             slot(&sharing::FileSharingService::update),
                                             slot(&sharing::FileSharingService::remove),
                                             slot(&sharing::FileSharingService::getConsumers),
                                             slot(&sharing::FileSharingService::getPtr)}),
      table<sf::Behaviors>(
          2, {slot(&sf::Behaviors::getBehavior), slot(&sf::Behaviors::registerBehaviorSet),
              slot(&sf::Behaviors::unregisterBehaviorSet), slot(&sf::Behaviors::pushBehaviorSet),
              slot(&sf::Behaviors::removeBehaviorSet), slot(&sf::Behaviors::getPtr)}),
      table<sf::PathManager>(2,
                             {slot(&sf::PathManager::addPaths), slot(&sf::PathManager::removePaths),
                              slot(&sf::PathManager::getPtr)}),
      table<shadow::ShadowService>(
          2, {slot(&shadow::ShadowService::loadClientTypeFile),
              slot(&shadow::ShadowService::getUseCaseDirectories),
              slot(&shadow::ShadowService::addToPath), slot(&shadow::ShadowService::removeFromPath),
              slot(&shadow::ShadowService::requiresPath), slot(&shadow::ShadowService::getPtr)}),
      // After the lifecycle's doStart and doStop.
      table<shadow::MobileConfigurationService>(
          4, {slot(&shadow::MobileConfigurationService::setBgColor),
              slot(&shadow::MobileConfigurationService::resetBgColor),
              slot(&shadow::MobileConfigurationService::changeDefaultFigureColor),
              slot(&shadow::MobileConfigurationService::getPtr)}),
      table<JsonSerializer>(
          2, {slot(&JsonSerializer::registerType),
              slot(static_cast<void (JsonSerializer::*)(const std::string&)>(
                  &JsonSerializer::deregisterType)),
              slot(static_cast<void (JsonSerializer::*)(const std::type_info&)>(
                  &JsonSerializer::deregisterType)),
              slot(static_cast<MessagePtr (JsonSerializer::*)(JsonObject &&)>(
                  &JsonSerializer::deserialize)),
              slot(static_cast<MessagePtr (JsonSerializer::*)(const std::string&, JsonObject&&)>(
                  &JsonSerializer::deserialize)),
              slot(static_cast<connector::Future<MessagePtr> (JsonSerializer::*)(
                       const std::string&, Stream)>(&JsonSerializer::deserialize)),
              slot(static_cast<connector::Future<MessagePtr> (JsonSerializer::*)(Stream)>(
                  &JsonSerializer::deserialize)),
              slot(static_cast<void (JsonSerializer::*)(const MessagePtr&, std::ostream&)>(
                  &JsonSerializer::serialize)),
              slot(static_cast<Stream (JsonSerializer::*)(const MessagePtr&)>(
                  &JsonSerializer::serialize)),
              slot(static_cast<void (JsonSerializer::*)(const MessagePtr&, std::ostream&)>(
                  &JsonSerializer::serializeValue)),
              slot(static_cast<Stream (JsonSerializer::*)(const MessagePtr&)>(
                  &JsonSerializer::serializeValue)),
              slot(&JsonSerializer::serializeToJsonObject), slot(&JsonSerializer::getPtr)}),
      table<hitchhiker::HitchhikerService>(2,
                                           {slot(&hitchhiker::HitchhikerService::queueMessage),
                                            slot(&hitchhiker::HitchhikerService::getQueuedMessages),
                                            slot(&hitchhiker::HitchhikerService::getPtr)}),
      table<pvx::PvxSession>(
          2, {slot(&pvx::PvxSession::login), slot(&pvx::PvxSession::logout),
              slot(&pvx::PvxSession::ping), slot(&pvx::PvxSession::setSessionId),
              slot(&pvx::PvxSession::getSessionId), slot(&pvx::PvxSession::setUser),
              slot(&pvx::PvxSession::getUser), slot(&pvx::PvxSession::setClientString),
              slot(&pvx::PvxSession::getClientString), slot(&pvx::PvxSession::setClientType),
              slot(&pvx::PvxSession::getClientType), slot(&pvx::PvxSession::setLocale),
              slot(&pvx::PvxSession::getLocale), slot(&pvx::PvxSession::getPtr)}),
      table<pvx::AccessControl>(
          2,
          {slot(&pvx::AccessControl::grantPermission), slot(&pvx::AccessControl::revokePermission),
           slot(&pvx::AccessControl::listPermissions), slot(&pvx::AccessControl::getPtr)}),
      table<pvx::FileAccess>(
          2, {slot(&pvx::FileAccess::createFile), slot(&pvx::FileAccess::createReadOnlyFileHandle),
              slot(&pvx::FileAccess::createReadWriteFileHandle),
              slot(&pvx::FileAccess::closeFileHandle), slot(&pvx::FileAccess::readFile),
              slot(&pvx::FileAccess::readFileContent), slot(&pvx::FileAccess::updateFile),
              slot(&pvx::FileAccess::writeFileContent), slot(&pvx::FileAccess::deleteFile),
              slot(&pvx::FileAccess::move), slot(&pvx::FileAccess::readFileAttributes),
              slot(&pvx::FileAccess::createFolder), slot(&pvx::FileAccess::listFolder),
              slot(&pvx::FileAccess::deleteFolder), slot(&pvx::FileAccess::listSharedContent),
              slot(&pvx::FileAccess::getPublicAccessUrl), slot(&pvx::FileAccess::getPtr)}),
      table<pvx::Versioning>(
          2, {slot(&pvx::Versioning::listVersions), slot(&pvx::Versioning::restoreVersion),
              slot(&pvx::Versioning::getPtr)}),
  };
  for (const TableCase& c : cases) {
    // The index counts from the first listed operation, not from the start of the table, and is
    // the number printed on failure.
    for (size_t i = 0; i < c.slots.size(); ++i) {
      // The slots must run on from first without a gap. For FileSharingService, create is expected
      // at 2 + 0 = 2 and getPtr at 2 + 4 = 6; for MobileConfigurationService, setBgColor is
      // expected at 4 and getPtr at 7. Swapping two operations fails both of their entries, and
      // inserting one fails every entry after it.
      EXPECT_EQ(c.slots[i], c.first + static_cast<std::ptrdiff_t>(i))
          << c.label << ", operation " << i;
    }
  }
}

}  // namespace
}  // namespace apitest
