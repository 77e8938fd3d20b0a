/*
 * Checks the pvx messages as plain values: which defaults they start with, which field each
 * constructor argument reaches, and whether an argument is copied or moved. The messages are built
 * directly and no provider is called. The tests share no state, so they can run in any order.
 * Where a move is expected, the source object is looked at afterwards, because a copy would give
 * the same result in the target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/pvx/access_control_service_provider.h"
#include "connector/pvx/file_access_service_provider.h"
#include "connector/pvx/pvx_session_service_provider.h"
#include "connector/pvx/versioning_service_provider.h"

namespace connector::pvx {
namespace {

// Reads exactly `size` bytes, so the buffer needs no terminating zero and embedded zeros are kept.
// The returned string is a copy and may outlive the buffer.
std::string text(const common::DataBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

TEST(PvxSessionMessagesTest, DefaultLoginResponseNumberIsOne) {
  LoginResponse reply;
  EXPECT_EQ(reply.number, 1u);
  EXPECT_EQ(reply.text, "");
  // An explicit 0 must be kept and not be replaced by the default of 1.
  EXPECT_EQ(LoginResponse("t", 0).number, 0u);
  EXPECT_EQ(PingResponse().text, "");
}

TEST(PvxSessionMessagesTest, SessionRequestTextsGoToSessionIdThenCommonTexts) {
  Ping ping("session", "one", "two");
  Logout logout("session", "one", "two");
  // Both requests are read through their common base. Their three arguments have the same type, so
  // the compiler would accept a swapped pair; the distinct values make it show here.
  for (const SessionRequest* request :
       {static_cast<const SessionRequest*>(&ping), static_cast<const SessionRequest*>(&logout)}) {
    EXPECT_EQ(request->sessionId, "session");
    EXPECT_EQ(request->commonText1, "one");
    EXPECT_EQ(request->commonText2, "two");
  }
  Login login(L"user", "data", "one", "two");
  EXPECT_EQ(login.user, L"user");
  EXPECT_EQ(login.loginData, "data");
  EXPECT_EQ(login.commonText1, "one");
  EXPECT_EQ(login.commonText2, "two");
  Login empty;
  EXPECT_EQ(empty.user, L"");
  EXPECT_EQ(empty.commonText2, "");
}

TEST(PvxSessionMessagesTest, SessionRequestCopiesAllThreeTextsAndSurvivesSelfAssignment) {
  SessionRequest source("s", "c1", "c2");
  SessionRequest copy(source);
  EXPECT_EQ(copy.sessionId, "s");
  EXPECT_EQ(copy.commonText1, "c1");
  EXPECT_EQ(copy.commonText2, "c2");
  SessionRequest assigned;
  assigned = source;
  EXPECT_EQ(assigned.commonText2, "c2");
  // The reference makes both sides of the assignment the same object, whose texts must still be
  // intact afterwards.
  SessionRequest& self = source;
  source = self;
  EXPECT_EQ(source.sessionId, "s");
  EXPECT_EQ(source.commonText1, "c1");
  EXPECT_EQ(source.commonText2, "c2");
}

TEST(PvxAccessControlTest, DefaultPermissionGrantIsEmptyWithOperationZeroAndFlagFalse) {
  PermissionGrant grant;
  // The cast compares the stored number of the operation, whatever its enumerator is called.
  EXPECT_EQ(static_cast<int32_t>(grant.operation), 0);
  EXPECT_FALSE(grant.flag);
  EXPECT_EQ(grant.resource.wideText1, L"");
  EXPECT_EQ(grant.subject.wideText, L"");
  EXPECT_EQ(grant.sessionId, "");
  EXPECT_EQ(grant.commonText1, "");
}

TEST(PvxAccessControlTest, PermissionArgumentsLandInTheirFieldsDespiteTheOrder) {
  // The constructor takes text, subject, resource, text, text. So "first" goes to text1 from in
  // front of the subject, and "second" and "third" go to text2 and text3 from behind the resource.
  Permission permission("first", Subject{L"subject"}, Resource(L"r1", L"r2"), "second", "third");
  EXPECT_EQ(permission.resource.wideText1, L"r1");
  EXPECT_EQ(permission.resource.wideText2, L"r2");
  EXPECT_EQ(permission.subject.wideText, L"subject");
  EXPECT_EQ(permission.text1, "first");
  EXPECT_EQ(permission.text2, "second");
  EXPECT_EQ(permission.text3, "third");
}

TEST(PvxAccessControlTest, PermissionListResponseMovesTheList) {
  std::vector<Permission> permissions(2);
  PermissionListResponse reply(std::move(permissions));
  // The move constructor of std::vector leaves its source empty, so this check tells a move from a
  // copy.
  EXPECT_TRUE(permissions.empty());
  EXPECT_EQ(reply.permissions.size(), 2u);
}

// One row of the defaults table. The expected flag differs between messages and has its own
// column; the expected content type is the same for all rows and stands in the loop.
struct ContentDefaults {
  const char* label;
  std::string contentType;
  bool flag;
  bool expectedFlag;
};

TEST(PvxFileAccessTest, RequestDefaults) {
  FileCreate create;
  FileUpdate update;
  FileHandleReadWriteCreate readWrite;
  const ContentDefaults cases[] = {
      {"FileCreate", create.contentType, create.flag, true},
      {"FileUpdate", update.contentType, update.flag, true},
      {"FileHandleReadWriteCreate", readWrite.contentType, readWrite.flag, false},
  };
  for (const ContentDefaults& c : cases) {
    // The label names the message that failed, since all rows share these two checks.
    EXPECT_EQ(c.contentType, "application/octet-stream") << c.label;
    EXPECT_EQ(c.flag, c.expectedFlag) << c.label;
  }
  EXPECT_EQ(static_cast<int32_t>(readWrite.mode), 2);
  EXPECT_EQ(readWrite.versionText, "");
  EXPECT_EQ(readWrite.versionNumber, 0);

  FileHandleClose close;
  EXPECT_EQ(static_cast<int32_t>(close.operation), 1);
  EXPECT_TRUE(close.flag);
  EXPECT_EQ(close.handle, "");
  EXPECT_FALSE(Move().flag);
  EXPECT_FALSE(FolderDelete().flag);
  EXPECT_EQ(FileContentWrite().number, 0u);
}

TEST(PvxFileAccessTest, ReplyDefaults) {
  EXPECT_EQ(FileReadResponse().contentType, "application/octet-stream");
  FileContentReadResponse contentRead;
  EXPECT_EQ(contentRead.contentType, "application/octet-stream");
  // One sum covers the defaults of all three numbers.
  EXPECT_EQ(contentRead.number1 + contentRead.number2 + contentRead.number3, 0u);
  FileCreateResponse created;
  EXPECT_EQ(created.versionText, "");
  EXPECT_EQ(created.versionNumber, 0);
  FileUpdateResponse updated("v2", 7);
  EXPECT_EQ(updated.versionText, "v2");
  EXPECT_EQ(updated.versionNumber, 7);
  FileHandleReadWriteCreateResponse handle("h", 3, true);
  EXPECT_EQ(handle.handle, "h");
  EXPECT_EQ(handle.number, 3u);
  EXPECT_TRUE(handle.flag);
}

TEST(PvxFileAccessTest, FileCreateMovesTheBufferAndCopiesTheResource) {
  common::DataBuffer content(std::string("bytes"));
  Resource resource(L"/a", L"b");
  // The resource is passed with std::move as well, yet it keeps both its texts afterwards; only
  // the buffer is emptied.
  FileCreate create(std::move(resource), std::move(content), "text/plain", false);
  EXPECT_EQ(content.size, 0u);
  EXPECT_EQ(resource.wideText1, L"/a");
  EXPECT_EQ(resource.wideText2, L"b");
  EXPECT_EQ(text(create.content), "bytes");
  EXPECT_EQ(create.resource.wideText1, L"/a");
  EXPECT_EQ(create.contentType, "text/plain");
  EXPECT_FALSE(create.flag);

  common::DataBuffer reply(std::string("read"));
  FileReadResponse read(std::move(reply), 4, "text/plain");
  EXPECT_EQ(reply.size, 0u);
  EXPECT_EQ(text(read.content), "read");
}

TEST(PvxFileAccessTest, SummariesHoldEveryNumberTheyAreGiven) {
  // The numbers 1, 2 and 3 differ, so two swapped arguments would show. The shared variant takes a
  // Resource in front of the same values and is checked through its FileSummary base.
  FileSummary file(L"f", 1, 2, 3, true, "t");
  SharedFileSummary shared(Resource(L"r"), L"f", 1, 2, 3, true, "t");
  for (const FileSummary* summary :
       {static_cast<const FileSummary*>(&file), static_cast<const FileSummary*>(&shared)}) {
    EXPECT_EQ(summary->number1, 1u);
    EXPECT_EQ(summary->number2, 2u);
    EXPECT_EQ(summary->number3, 3u);
    EXPECT_TRUE(summary->flag);
    EXPECT_EQ(summary->text, "t");
  }
  EXPECT_EQ(shared.resource.wideText1, L"r");
  // A folder has two numbers where a file has three.
  SharedFolderSummary folder(Resource(L"r"), L"d", 4, 5, true, "t");
  EXPECT_EQ(folder.number1, 4u);
  EXPECT_EQ(folder.number2, 5u);
  EXPECT_EQ(folder.resource.wideText1, L"r");
  FileAttributes attributes("t", L"w", 1, 2, 3, true, "t2");
  EXPECT_EQ(attributes.number3, 3u);
  EXPECT_EQ(attributes.text2, "t2");
}

TEST(PvxFileAccessTest, ListsAreMovedAndSummariesCopied) {
  std::vector<FileSummary> files(2);
  std::vector<FolderSummary> folders(1);
  FolderSummary folder(L"top");
  FolderListResponse listing(folder, std::move(files), std::move(folders));
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(folders.empty());
  EXPECT_EQ(folder.wideText, L"top");
  EXPECT_EQ(listing.folder.wideText, L"top");
  EXPECT_EQ(listing.files.size(), 2u);

  std::vector<SharedFileSummary> sharedFiles(1);
  SharedContent content(L"c", std::move(sharedFiles), {});
  EXPECT_TRUE(sharedFiles.empty());
  std::vector<SharedContent> contents;
  // `content` is an lvalue, so push_back copies it together with its one file. The last check
  // reads that copy from inside the reply.
  contents.push_back(content);
  SharedContentListResponse reply(std::move(contents));
  EXPECT_TRUE(contents.empty());
  EXPECT_EQ(reply.sharedContent.at(0).files.size(), 1u);
}

TEST(PvxVersioningTest, DefaultVersionRestoreIsEmpty) {
  VersionRestore restore;
  EXPECT_EQ(restore.resource.wideText1, L"");
  EXPECT_EQ(restore.versionText, "");
  EXPECT_EQ(restore.versionNumber, 0);
  EXPECT_FALSE(restore.flag);
  VersionSummary summary;
  EXPECT_EQ(summary.number1, 0u);
  EXPECT_EQ(summary.number2, 0);
}

TEST(PvxVersioningTest, VersionListResponseMovesTheList) {
  // The -1 shows that number2 is signed and arrives unchanged.
  std::vector<VersionSummary> versions = {VersionSummary("v1", 1, -1)};
  VersionListResponse reply(L"w", std::move(versions));
  EXPECT_TRUE(versions.empty());
  // Ends the test if the size is wrong, because indexing an empty vector is undefined behaviour.
  ASSERT_EQ(reply.versions.size(), 1u);
  EXPECT_EQ(reply.versions[0].number2, -1);
  EXPECT_EQ(reply.wideText, L"w");
}

}  // namespace
}  // namespace connector::pvx
