/*
 * Checks what the file-sharing messages do with the lists, ids and faults given to their
 * constructors. The tests look at the caller's vector after construction to tell a copy from a
 * move, then at the message's fields. A last test checks that copied Share objects are
 * independent. No provider is created, so delivery is not exercised here.
 */
#include "connector/file_sharing/v1/file_sharing_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connector/file_sharing/v1/file_sharing_service_provider.h"

namespace connector::file_sharing::v1 {
namespace {

// Derives the detail from the item, so L"f" gives L"f-detail", which the copy test checks later.
Share makeShare(const std::wstring& item, std::vector<std::wstring> consumers) {
  Share share;
  share.item = item;
  share.itemDetail = item + L"-detail";
  share.consumers = std::move(consumers);
  return share;
}

TEST(FileSharingMessagesTest, DeleteShareWithoutIdCopiesTheListWithIdMovesIt) {
  std::vector<std::wstring> items = {L"a", L"b"};
  // std::move only makes the vector bindable to the constructor's parameter; the constructor
  // itself copies, so `items` can be used again below.
  DeleteShare copied(std::move(items));
  EXPECT_EQ(items, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(copied.items, items);

  DeleteShare moved("id-1", std::move(items));
  // A vector that has been moved from by construction is guaranteed to be empty, so this tells a
  // move from a copy.
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(moved.items, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(moved.messageId, "id-1");
}

TEST(FileSharingMessagesTest, OtherRequestsMoveTheirListIn) {
  std::vector<std::wstring> items = {L"a"};
  GetShareInfo info(std::move(items));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(info.items, std::vector<std::wstring>{L"a"});

  std::vector<Share> shares = {makeShare(L"f", {L"u"})};
  CreateShare create(std::move(shares));
  EXPECT_TRUE(shares.empty());
  ASSERT_EQ(create.shares.size(), 1u);
  EXPECT_EQ(create.shares[0].item, L"f");

  // Assigning gives the moved-from vector a known value again. This share has no consumers but
  // still counts as one entry.
  shares = {makeShare(L"g", {})};
  UpdateShare update("id-2", std::move(shares));
  EXPECT_TRUE(shares.empty());
  EXPECT_EQ(update.messageId, "id-2");
  EXPECT_EQ(update.shares.size(), 1u);
}

TEST(FileSharingMessagesTest, DefaultRequestsAreEmpty) {
  EXPECT_TRUE(CreateShare().shares.empty());
  EXPECT_TRUE(UpdateShare().shares.empty());
  EXPECT_TRUE(DeleteShare().items.empty());
  EXPECT_TRUE(GetShareInfo().items.empty());
  EXPECT_EQ(GetShareInfo().messageId, "");
}

// Guards overload choice: a lone string literal must reach the constructor with an id, with its
// list defaulted.
TEST(FileSharingMessagesTest, RequestWithOnlyAnIdHasAnEmptyList) {
  CreateShare create("id-c");
  UpdateShare update("id-u");
  DeleteShare remove("id-d");
  GetShareInfo info("id-g");
  EXPECT_EQ(create.messageId, "id-c");
  EXPECT_TRUE(create.shares.empty());
  EXPECT_EQ(update.messageId, "id-u");
  EXPECT_TRUE(update.shares.empty());
  EXPECT_EQ(remove.messageId, "id-d");
  EXPECT_TRUE(remove.items.empty());
  EXPECT_EQ(info.messageId, "id-g");
  EXPECT_TRUE(info.items.empty());
}

TEST(FileSharingMessagesTest, FailureRepliesHaveNoShares) {
  // The vector's type is spelled out because it alone chooses the faults constructor.
  UpdateShareResponse update(std::vector<common::v1::Fault>{common::v1::Fault("E", "denied")});
  EXPECT_TRUE(update.shares.empty());
  EXPECT_EQ(update.faults.size(), 1u);
  GetShareInfoResponse info(std::vector<common::v1::Fault>{common::v1::Fault("E", "denied")});
  EXPECT_TRUE(info.shares.empty());
  EXPECT_EQ(info.faults.size(), 1u);

  // With three arguments only the constructor with an id fits, so the braced lists need no type.
  // Empty faults make the reply a success.
  GetShareInfoResponse full("id", {makeShare(L"f", {L"u"})}, {});
  EXPECT_EQ(full.messageId, "id");
  EXPECT_EQ(full.shares.size(), 1u);
  EXPECT_TRUE(full.succeeded());
}

TEST(FileSharingMessagesTest, CopiedShareIsIndependentOfItsSource) {
  Share source = makeShare(L"f", {L"u1"});
  Share copy(source);
  Share assigned;
  assigned = source;
  // Changing the source after both copies shows that neither the copy constructor nor the
  // assignment shares the vector or the strings.
  source.consumers.push_back(L"u2");
  source.item = L"changed";
  EXPECT_EQ(copy.consumers, std::vector<std::wstring>{L"u1"});
  EXPECT_EQ(copy.item, L"f");
  EXPECT_EQ(assigned.consumers, std::vector<std::wstring>{L"u1"});
  EXPECT_EQ(assigned.itemDetail, L"f-detail");
}

}  // namespace
}  // namespace connector::file_sharing::v1
