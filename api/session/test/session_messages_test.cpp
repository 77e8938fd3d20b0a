/*
 * Checks how the session messages are built: their defaults, the field each argument ends up in,
 * and what a move leaves behind in its source. The messages are created directly and no provider
 * is called. Two helpers, `fieldsOf` and `expectDefaultSessionData`, hold the checks that are
 * repeated for several message types.
 */
#include "connector/session/v1/session_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connector/session/v1/session_service_provider.h"

namespace connector::session::v1 {
namespace {

// The fields a named request carries, read from a request of any of the
// three types.
struct NamedFields {
  std::string messageId;
  std::wstring name;
  std::wstring scope;
};

// Also checks the version, so each table row below covers it. EXPECT_EQ does not end the function,
// and the fields are returned even after a mismatch.
template <class R>
NamedFields fieldsOf(const R& request) {
  EXPECT_EQ(request.version, common::v1::Version());
  return {request.messageId, request.name, request.scope};
}

TEST(SessionMessagesTest, NamedRequestsDefaultToSessionDefaultWithEmptyScope) {
  // Each row copies the fields out of a temporary request, which is gone before the loop runs.
  const struct {
    const char* label;
    NamedFields found;
    NamedFields expected;
  } cases[] = {
      {"NewSession()", fieldsOf(NewSession()), {"", L"default", L""}},
      {"LoadSession()", fieldsOf(LoadSession()), {"", L"default", L""}},
      {"DeleteSession()", fieldsOf(DeleteSession()), {"", L"default", L""}},
      {"NewSession(name)", fieldsOf(NewSession(L"work")), {"", L"work", L""}},
      {"LoadSession(id, name, scope)",
       fieldsOf(LoadSession("id-7", L"work", L"user")),
       {"id-7", L"work", L"user"}},
      {"DeleteSession(name, scope)",
       fieldsOf(DeleteSession(L"work", L"user")),
       {"", L"work", L"user"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.found.messageId, c.expected.messageId) << c.label;
    EXPECT_EQ(c.found.name, c.expected.name) << c.label;
    EXPECT_EQ(c.found.scope, c.expected.scope) << c.label;
  }
}

TEST(SessionMessagesTest, ListSessionCarriesIdAndScope) {
  EXPECT_EQ(ListSession().scope, L"");
  ListSession withId("id-1", L"user");
  EXPECT_EQ(withId.messageId, "id-1");
  EXPECT_EQ(withId.scope, L"user");
}

void expectDefaultSessionData(const SessionData& data) {
  EXPECT_EQ(data.name, L"default");
  EXPECT_TRUE(data.commandHistory.empty());
  EXPECT_EQ(data.textValue, L"");
  EXPECT_EQ(data.textList, nullptr);
  // The default is a valid empty JSON object; an empty string would not be valid JSON.
  EXPECT_EQ(data.jsonText, "{}");
}

TEST(SessionMessagesTest, DefaultSessionDataIsNamedDefaultWithEmptyJsonObject) {
  expectDefaultSessionData(SessionData());
  expectDefaultSessionData(SaveSession().session);
  expectDefaultSessionData(NewSessionResponse().session);
}

TEST(SessionMessagesTest, FailureRepliesCarryCompleteDefaultSessionData) {
  std::vector<common::v1::Fault> faults = {common::v1::Fault("E1", "no such session")};
  LoadSessionResponse load(std::move(faults));
  expectDefaultSessionData(load.session);
  // Ends the test before faults[0] is read from an empty list.
  ASSERT_EQ(load.faults.size(), 1u);
  EXPECT_EQ(load.faults[0].faultId, "E1");

  NewSessionResponse created(std::vector<common::v1::Fault>{common::v1::Fault("E2", "full")});
  expectDefaultSessionData(created.session);
  EXPECT_EQ(created.faults.size(), 1u);

  // The named vector type picks the faults overload; the overload for session names takes a vector
  // as well.
  ListSessionResponse list(std::vector<common::v1::Fault>{common::v1::Fault("E3", "down")});
  EXPECT_TRUE(list.sessions.empty());
  EXPECT_FALSE(list.succeeded());
}

TEST(SessionMessagesTest, RepliesWithIdKeepIdFieldsAndFaults) {
  SessionData data(L"mine");
  // The braces make a temporary vector with one fault. Session and fault are both kept, so a reply
  // with faults can still hold data.
  LoadSessionResponse reply("id-9", std::move(data), {common::v1::Fault("E", "partial")});
  EXPECT_EQ(reply.messageId, "id-9");
  EXPECT_EQ(reply.session.name, L"mine");
  EXPECT_EQ(reply.faults.size(), 1u);
}

TEST(SessionMessagesTest, SessionDataMovedIntoSaveSessionLeavesSourceEmpty) {
  std::vector<CommandHistoryItem> history;
  history.emplace_back(L"x = 1", "data");
  // All five fields get values other than their defaults, so a field that was lost on the way
  // would show. The text list has one entry, L"a".
  SessionData source(L"mine", std::move(history), L"text",
                     std::make_unique<std::vector<std::wstring>>(1, L"a"), "{\"a\":1}");
  SaveSession save(std::move(source), L"user");

  // The name is emptied too: SessionData's move constructor moves it, although the constructor
  // that takes single values copies it.
  EXPECT_EQ(source.name, L"");
  EXPECT_TRUE(source.commandHistory.empty());
  EXPECT_EQ(source.textValue, L"");
  EXPECT_EQ(source.textList, nullptr);
  EXPECT_EQ(source.jsonText, "");

  EXPECT_EQ(save.session.name, L"mine");
  ASSERT_EQ(save.session.commandHistory.size(), 1u);
  EXPECT_EQ(save.session.commandHistory[0].command, L"x = 1");
  EXPECT_EQ(save.session.commandHistory[0].data, "data");
  EXPECT_EQ(save.session.textValue, L"text");
  // Has to be fatal, because the next check dereferences the pointer.
  ASSERT_NE(save.session.textList, nullptr);
  EXPECT_EQ(*save.session.textList, std::vector<std::wstring>{L"a"});
  EXPECT_EQ(save.session.jsonText, "{\"a\":1}");
  EXPECT_EQ(save.scope, L"user");
}

TEST(SessionMessagesTest, SessionDataCopiesTheCallersName) {
  const std::wstring name = L"kept";
  SessionData data(name);
  EXPECT_EQ(name, L"kept");
  EXPECT_EQ(data.name, L"kept");
}

TEST(SessionMessagesTest, CommandHistoryItemTakesCommandAndCopiesData) {
  std::wstring command = L"plot(x)";
  const std::string data = "d";
  CommandHistoryItem item(std::move(command), data);
  CommandHistoryItem copy(item);
  // Changing the original afterwards shows that the copy has a string of its own.
  item.command = L"changed";
  EXPECT_EQ(copy.command, L"plot(x)");
  EXPECT_EQ(copy.data, "d");
  copy = item;
  EXPECT_EQ(copy.command, L"changed");
}

}  // namespace
}  // namespace connector::session::v1
