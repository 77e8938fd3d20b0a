/*
 * Checks how a message handed to a service provider reaches the handler for its type, and who owns
 * it afterwards. Recorder providers write the handler's type name and the request's address into a
 * shared Journal, which the tests compare with what they sent. Tables of cases drive the routing,
 * handler order and refusal tests, while the remaining tests cover destruction, exceptions,
 * concurrent stopping, the Connector and a library loaded at run time. Refusals arrive through the
 * returned future and leave the message with the caller, whereas a handler's exception comes
 * straight out of the deliver call.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "api_recorders.h"
#include "connector/common/data_buffer.h"
#include "connector/connector.h"
#include "connector/reactive_streams/publisher.h"

namespace apitest {

// A message of no service area.
class PlainMessage : public connector::Message {};

namespace {

using connector::Address;
using connector::Context;
using connector::Message;
using connector::ServiceProvider;
using MessagePtr = std::unique_ptr<Message>;

// The message comes in by reference and std::move is only a cast, so the caller's pointer becomes
// empty only when the provider really takes the message. The tests rely on this to tell acceptance
// from refusal.
connector::Future<MessagePtr> deliver(ServiceProvider& provider, MessagePtr& message) {
  return provider.deliver(std::move(message), Address("next"), std::make_shared<Context>());
}

// The vtable slot of P's handler for M (Itanium ABI: a pointer to a virtual
// member holds one plus the slot's byte offset).
template <class P, class M>
std::ptrdiff_t handlerSlot() {
  using Handler = connector::Future<MessagePtr> (P::*)(std::unique_ptr<M>&&, Address&&,
                                                       std::shared_ptr<Context> &&);
  // handle is overloaded, and the declared pointer type selects the overload for M. If P had no
  // such overload, this would not compile.
  Handler handler = &P::handle;
  std::ptrdiff_t word;
  // A member pointer is larger than one word, so only its first word is copied. With 8-byte
  // pointers, slot 5 is stored as 41, and (41 - 1) / 8 gives 5 again.
  std::memcpy(&word, &handler, sizeof word);
  return (word - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Decodes the slot of deliver in the same way as handlerSlot, to give the point from which handler
// positions are counted. deliver must stay without overloads, or auto could not deduce the pointer
// type.
std::ptrdiff_t deliverSlot() {
  auto deliverMember = &ServiceProvider::deliver;
  std::ptrdiff_t word;
  std::memcpy(&word, &deliverMember, sizeof word);
  return (word - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// A stand-alone body for an OpaqueMessage: its future is ready at once with true, and subscribe
// drops the subscriber without signalling it. It suits tests in which nobody reads the content.
class EmptyStream
    : public connector::reactive_streams::PublisherAPI<connector::common::DataBuffer> {
 public:
  connector::Future<bool> getFuture() override { return connector::makeReadyFuture(true); }
  void subscribe(
      std::shared_ptr<connector::reactive_streams::SubscriberAPI<connector::common::DataBuffer>>)
      override {}
};

// One row of the routing table. It holds factories instead of objects, so each test run gets a
// fresh message and a provider tied to its own journal.
struct RoutingCase {
  std::string handler;  // type name the provider's handler records
  std::function<MessagePtr()> make;
  std::function<std::shared_ptr<ServiceProvider>(std::shared_ptr<Journal>)> provider;
  std::ptrdiff_t slot;      // where the handler sits in the provider's table
  std::ptrdiff_t position;  // its place among the provider's handlers
};

// R is the recorder that gets built, P the provider interface that declares the handler, and M the
// request type. The default factory needs M to be default constructible, but it is instantiated
// only when used, so a type that needs arguments can pass its own.
template <class R, class P, class M>
RoutingCase route(
    std::string handler, std::ptrdiff_t position,
    std::function<MessagePtr()> make = [] { return std::make_unique<M>(); }) {
  return {std::move(handler), std::move(make),
          [](std::shared_ptr<Journal> journal) { return std::make_shared<R>(journal); },
          handlerSlot<P, M>(), position};
}

// Positions start again from 0 for each provider interface and are written by hand, while the
// slots come from the compiled classes. That keeps the two independent, so reordering handlers in
// an interface shows up as a mismatch. A new handler needs a row with its own position.
std::vector<RoutingCase> routingCases() {
  using S = session::SessionServiceProvider;
  using F = sharing::FileSharingServiceProvider;
  using A = pvx::AccessControlServiceProvider;
  using X = pvx::FileAccessServiceProvider;
  using V = pvx::VersioningServiceProvider;
  using PS = pvx::PvxSessionServiceProvider;
  return {
      route<SessionRecorder, S, session::ListSession>("class connector::session::v1::ListSession",
                                                      0),
      route<SessionRecorder, S, session::LoadSession>("class connector::session::v1::LoadSession",
                                                      1),
      route<SessionRecorder, S, session::DeleteSession>(
          "class connector::session::v1::DeleteSession", 2),
      route<SessionRecorder, S, session::NewSession>("class connector::session::v1::NewSession", 3),
      route<SessionRecorder, S, session::SaveSession>("class connector::session::v1::SaveSession",
                                                      4),
      route<FileSharingRecorder, F, sharing::GetShareInfo>(
          "class connector::file_sharing::v1::GetShareInfo", 0),
      route<FileSharingRecorder, F, sharing::DeleteShare>(
          "class connector::file_sharing::v1::DeleteShare", 1),
      route<FileSharingRecorder, F, sharing::UpdateShare>(
          "class connector::file_sharing::v1::UpdateShare", 2),
      route<FileSharingRecorder, F, sharing::CreateShare>(
          "class connector::file_sharing::v1::CreateShare", 3),
      route<ShadowRecorder, shadow::ShadowServiceProvider, shadow::LoadClientTypeFile>(
          "class connector::shadow_files::v1::LoadClientTypeFile", 0,
          [] { return std::make_unique<shadow::LoadClientTypeFile>(L"a", L"b"); }),
      route<OpaqueRecorder, json::OpaqueServiceProvider, json::OpaqueMessage>(
          "class connector::json::OpaqueMessage", 0,
          [] {
            return std::make_unique<json::OpaqueMessage>("t", std::make_shared<EmptyStream>());
          }),
      route<HitchhikerRecorder, hitchhiker::HitchhikerServiceProvider, hitchhiker::QueueHitchhiker>(
          "class connector::hitchhiker::v1::QueueHitchhiker", 0,
          [] {
            // The carried NewSession must not influence the routing: the name expected for this
            // row is that of the outer request.
            return std::make_unique<hitchhiker::QueueHitchhiker>(
                "k", std::make_unique<session::NewSession>());
          }),
      route<PvxSessionRecorder, PS, pvx::Ping>("class connector::pvx::Ping", 0),
      route<PvxSessionRecorder, PS, pvx::Logout>("class connector::pvx::Logout", 1),
      route<PvxSessionRecorder, PS, pvx::Login>("class connector::pvx::Login", 2),
      route<AccessControlRecorder, A, pvx::PermissionList>("class connector::pvx::PermissionList",
                                                           0),
      route<AccessControlRecorder, A, pvx::PermissionRevoke>(
          "class connector::pvx::PermissionRevoke", 1),
      route<AccessControlRecorder, A, pvx::PermissionGrant>("class connector::pvx::PermissionGrant",
                                                            2),
      route<FileAccessRecorder, X, pvx::PublicAccessUrlGet>(
          "class connector::pvx::PublicAccessUrlGet", 0),
      route<FileAccessRecorder, X, pvx::SharedContentList>(
          "class connector::pvx::SharedContentList", 1),
      route<FileAccessRecorder, X, pvx::FolderDelete>("class connector::pvx::FolderDelete", 2),
      route<FileAccessRecorder, X, pvx::FolderList>("class connector::pvx::FolderList", 3),
      route<FileAccessRecorder, X, pvx::FolderCreate>("class connector::pvx::FolderCreate", 4),
      route<FileAccessRecorder, X, pvx::FileAttributesRead>(
          "class connector::pvx::FileAttributesRead", 5),
      route<FileAccessRecorder, X, pvx::Move>("class connector::pvx::Move", 6),
      route<FileAccessRecorder, X, pvx::FileDelete>("class connector::pvx::FileDelete", 7),
      route<FileAccessRecorder, X, pvx::FileContentWrite>("class connector::pvx::FileContentWrite",
                                                          8),
      route<FileAccessRecorder, X, pvx::FileUpdate>("class connector::pvx::FileUpdate", 9),
      route<FileAccessRecorder, X, pvx::FileContentRead>("class connector::pvx::FileContentRead",
                                                         10),
      route<FileAccessRecorder, X, pvx::FileRead>("class connector::pvx::FileRead", 11),
      route<FileAccessRecorder, X, pvx::FileHandleClose>("class connector::pvx::FileHandleClose",
                                                         12),
      route<FileAccessRecorder, X, pvx::FileHandleReadWriteCreate>(
          "class connector::pvx::FileHandleReadWriteCreate", 13),
      route<FileAccessRecorder, X, pvx::FileHandleReadOnlyCreate>(
          "class connector::pvx::FileHandleReadOnlyCreate", 14),
      route<FileAccessRecorder, X, pvx::FileCreate>("class connector::pvx::FileCreate", 15),
      route<VersioningRecorder, V, pvx::VersionList>("class connector::pvx::VersionList", 0),
      route<VersioningRecorder, V, pvx::VersionRestore>("class connector::pvx::VersionRestore", 1),
  };
}

TEST(ApiDeliveryTest, EachRequestReachesItsOwnHandlerAsTheWholeRequest) {
  for (const RoutingCase& c : routingCases()) {
    auto journal = std::make_shared<Journal>();
    std::shared_ptr<ServiceProvider> provider = c.provider(journal);
    MessagePtr message = c.make();
    const Message* sent = message.get();
    // dynamic_cast to a void pointer yields the start of the complete object, whichever base the
    // pointer refers to. It is taken before delivery, while message still owns the request.
    const void* whole = dynamic_cast<const void*>(sent);

    MessagePtr reply = deliver(*provider, message).get();

    // Comparing with a vector of one element also fails when a second handler ran or the same one
    // ran twice.
    EXPECT_EQ(journal->handlers(), std::vector<std::string>{c.handler});
    EXPECT_EQ(journal->requests(), std::vector<const void*>{whole}) << c.handler;
    // The recorder hands the request back as its reply, so equal pointers show that the object was
    // passed on and not copied.
    EXPECT_EQ(reply.get(), sent) << c.handler;
    EXPECT_EQ(message, nullptr) << c.handler;
  }
}

// The handler order is the binary interface with the implementation
// libraries: the first handler follows deliver.
TEST(ApiDeliveryTest, HandlersSitInTheirTableOrderAfterDeliver) {
  for (const RoutingCase& c : routingCases()) {
    // If deliver sat in slot 2, the handler at position 0 would have to be in slot 3 and the one
    // at position 4 in slot 7.
    EXPECT_EQ(c.slot, deliverSlot() + 1 + c.position) << c.handler;
  }
}

// Covers a request whose Message base lies at some offset inside the object, so the pointer has to
// be adjusted on the way to the handler and back. A plain reinterpretation of the address would
// give the handler a shifted object and garbled fields.
TEST(ApiDeliveryTest, CloudDriveRequestNotStartingAtItsMessageBaseArrivesIntact) {
  auto journal = std::make_shared<Journal>();
  auto provider = std::make_shared<FileAccessRecorder>(journal);
  auto request = std::make_unique<pvx::FileCreate>(
      pvx::Resource(L"/drive/a.txt", L"id"), connector::common::DataBuffer(std::string("abc")),
      "text/plain", false);
  request->sessionId = "session-1";
  request->commonText1 = "c1";
  pvx::FileCreate* typed = request.get();
  // The precondition of this test: if the base ever came to lie at the start of the object, the
  // checks below would pass without proving anything.
  ASSERT_NE(static_cast<const void*>(static_cast<Message*>(typed)),
            static_cast<const void*>(typed));

  // The conversion adjusts the stored pointer to the Message base. The object itself stays where
  // it is, so typed remains valid for the comparisons below.
  MessagePtr message = std::move(request);
  MessagePtr reply = deliver(*provider, message).get();

  EXPECT_EQ(journal->requests(), std::vector<const void*>{typed});
  auto* received = dynamic_cast<pvx::FileCreate*>(reply.get());
  // Fatal on purpose, because the lines after it dereference received, which is null if the cast
  // failed.
  ASSERT_EQ(received, typed);
  EXPECT_EQ(received->resource.wideText1, L"/drive/a.txt");
  EXPECT_EQ(received->resource.wideText2, L"id");
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(received->content.data), received->content.size),
      "abc");
  EXPECT_EQ(received->contentType, "text/plain");
  EXPECT_FALSE(received->flag);
  EXPECT_EQ(received->sessionId, "session-1");
  EXPECT_EQ(received->commonText1, "c1");
}

// An outcome reduced to comparable strings; kind is "none" when the future held a reply.
struct Failure {
  std::string kind;
  std::string text;
};

// Only exceptions stored in the future are caught here. One thrown by the deliver call itself
// arises while the argument is evaluated, before the try block, and fails the test. So this helper
// also checks that refusals travel through the future. Exceptions of other types pass through, and
// a reply is discarded.
Failure failureOf(connector::Future<MessagePtr>&& future) {
  try {
    future.get();
  } catch (const std::invalid_argument& e) {
    return {"invalid_argument", e.what()};
  } catch (const std::runtime_error& e) {
    return {"runtime_error", e.what()};
  }
  return {"none", ""};
}

// One refusal: label identifies the row in failure output, and stopped asks for the provider to be
// stopped before delivery.
struct RefusalCase {
  const char* label;
  std::function<MessagePtr()> make;
  std::function<std::shared_ptr<ServiceProvider>(std::shared_ptr<Journal>)> provider;
  bool stopped;
  Failure expected;
};

// Has the signature of RefusalCase::provider, so a table row can name make<R> directly instead of
// writing a lambda.
template <class R>
std::shared_ptr<ServiceProvider> make(std::shared_ptr<Journal> journal) {
  return std::make_shared<R>(journal);
}

// Shared with the concurrency and Connector tests, which compare against the same text.
const Failure kNotRunning = {"runtime_error", "Service exists but is not running."};

TEST(ApiDeliveryTest, RefusalsLeaveTheMessageWithTheCaller) {
  // The first row has two faults at once, a stopped provider and a wrong type, and so fixes which
  // check comes first. Rows that pass nullptr as content can do so because a refused message
  // reaches no handler.
  const RefusalCase cases[] = {
      {"not running beats wrong type",
       [] { return std::make_unique<session::NewSessionResponse>(); }, make<SessionRecorder>, true,
       kNotRunning},
      {"not running refuses its own request",
       [] { return std::make_unique<session::NewSession>(); }, make<SessionRecorder>, true,
       kNotRunning},
      {"request of another area",
       [] { return std::make_unique<session::NewSession>(); },
       make<HitchhikerRecorder>,
       false,
       {"invalid_argument",
        "Incorrect message type. Expected: class "
        "connector::ServiceMessage<class connector::hitchhiker::v1::HitchhikerServiceProvider> "
        "but found class connector::session::v1::NewSession"}},
      {"reply",
       [] { return std::make_unique<session::NewSessionResponse>(); },
       make<SessionRecorder>,
       false,
       {"invalid_argument",
        "Incorrect message type. Expected: class "
        "connector::ServiceMessage<class connector::session::v1::SessionServiceProvider> but "
        "found class connector::session::v1::NewSessionResponse"}},
      {"untyped message",
       [] { return std::make_unique<PlainMessage>(); },
       make<VersioningRecorder>,
       false,
       {"invalid_argument",
        "Incorrect message type. Expected: class "
        "connector::ServiceMessage<class connector::pvx::VersioningServiceProvider> but found "
        "class apitest::PlainMessage"}},
      {"request of a neighbouring provider of one library",
       [] { return std::make_unique<pvx::Ping>(); },
       make<FileAccessRecorder>,
       false,
       {"invalid_argument",
        "Incorrect message type. Expected: class "
        "connector::ServiceMessage<class connector::pvx::FileAccessServiceProvider> but found "
        "class connector::pvx::Ping"}},
      {"opaque message to a typed area",
       [] { return std::make_unique<json::OpaqueMessage>("t", nullptr); },
       make<FileSharingRecorder>,
       false,
       {"invalid_argument",
        "Incorrect message type. Expected: class "
        "connector::ServiceMessage<class connector::file_sharing::v1::FileSharingServiceProvider> "
        "but found class connector::json::OpaqueMessage"}},
      {"hitchhiker to the opaque provider",
       [] { return std::make_unique<hitchhiker::QueueHitchhiker>("k", nullptr); },
       make<OpaqueRecorder>,
       false,
       {"invalid_argument",
        "Incorrect message type. Expected: class "
        "connector::ServiceMessage<class connector::json::OpaqueServiceProvider> but found "
        "class connector::hitchhiker::v1::QueueHitchhiker"}},
  };
  for (const RefusalCase& c : cases) {
    auto journal = std::make_shared<Journal>();
    std::shared_ptr<ServiceProvider> provider = c.provider(journal);
    if (c.stopped) provider->stop();
    MessagePtr message = c.make();
    const Message* sent = message.get();
    // The address has two parts, so a refusal that had already used up one of them would fail the
    // comparison below.
    Address address("next", "after");
    auto context = std::make_shared<Context>();

    // All three arguments are offered as rvalues. The checks that follow read them again on
    // purpose, since a refusal must leave message, address and context as they were.
    Failure failure =
        failureOf(provider->deliver(std::move(message), std::move(address), std::move(context)));

    EXPECT_EQ(failure.kind, c.expected.kind) << c.label;
    EXPECT_EQ(failure.text, c.expected.text) << c.label;
    EXPECT_EQ(message.get(), sent) << c.label;
    EXPECT_EQ(address, Address("next", "after")) << c.label;
    EXPECT_NE(context, nullptr) << c.label;
    // The refusal has to come before any handler runs, not from within one.
    EXPECT_TRUE(journal->handlers().empty()) << c.label;
  }
}

// A caller can try a second provider with the very same message object, without building it again.
TEST(ApiDeliveryTest, RefusedMessageCanBeDeliveredElsewhere) {
  auto journal = std::make_shared<Journal>();
  auto wrong = std::make_shared<HitchhikerRecorder>(journal);
  auto right = std::make_shared<SessionRecorder>(journal);
  MessagePtr message = std::make_unique<session::LoadSession>(L"work");
  const Message* sent = message.get();

  EXPECT_EQ(failureOf(deliver(*wrong, message)).kind, "invalid_argument");
  MessagePtr reply = deliver(*right, message).get();

  EXPECT_EQ(reply.get(), sent);
  EXPECT_EQ(dynamic_cast<session::LoadSession&>(*reply).name, L"work");
  // Both recorders write to one journal, so a single entry also shows that the wrong provider
  // handled nothing.
  EXPECT_EQ(journal->handlers(),
            std::vector<std::string>{"class connector::session::v1::LoadSession"});
}

// Calls the message's side of the delivery directly. The provider could handle either type, so the
// refusal can only come from the receiver comparing its own type with that of the message passed
// in. The different opening of the text tells this check from the provider's.
TEST(ApiDeliveryTest, DeliverToServiceWithAnotherMessageRefusesAndMovesNothing) {
  auto journal = std::make_shared<Journal>();
  auto provider = std::make_shared<SessionRecorder>(journal);
  session::NewSession receiver;
  MessagePtr other = std::make_unique<session::LoadSession>();
  const Message* sent = other.get();

  Failure failure = failureOf(receiver.deliverToService(provider, std::move(other), Address(),
                                                        std::make_shared<Context>()));

  EXPECT_EQ(failure.kind, "invalid_argument");
  EXPECT_EQ(
      failure.text,
      "Unable to deliver to service. Incorrect message type. Expected: class "
      "connector::session::v1::NewSession but found class connector::session::v1::LoadSession");
  EXPECT_EQ(other.get(), sent);
  EXPECT_TRUE(journal->handlers().empty());
}

// typeid applied to a dereferenced null pointer of a polymorphic type throws std::bad_typeid. The
// future is not read here, so the exception must leave the deliver call itself, unlike a refusal.
TEST(ApiDeliveryTest, EmptyMessagePointerThrowsBadTypeid) {
  auto provider = std::make_shared<SessionRecorder>(std::make_shared<Journal>());
  MessagePtr empty;
  EXPECT_THROW(deliver(*provider, empty), std::bad_typeid);
}

// Tells its destruction.
class Canary : public Message {
 public:
  // The flag belongs to the test and must outlive the canary. The tests declare it before the
  // message that owns the canary, so it is destroyed later.
  explicit Canary(bool* destroyed) : destroyed_(destroyed) {}
  ~Canary() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// The canary travels inside the request, so its destruction shows that the request and what it
// carried are gone.
TEST(ApiDeliveryTest, RequestLeftByItsHandlerIsDestroyedWhenDeliveryReturns) {
  bool destroyed = false;
  auto provider =
      std::make_shared<HitchhikerRecorder>(std::make_shared<Journal>(), Answer::kLeaveRequest);
  MessagePtr message =
      std::make_unique<hitchhiker::QueueHitchhiker>("k", std::make_unique<Canary>(&destroyed));

  // The future is kept in a variable and not yet read when destroyed is checked. This shows that
  // the request died during delivery and does not live on in the future's state.
  connector::Future<MessagePtr> future = deliver(*provider, message);

  EXPECT_TRUE(destroyed);
  EXPECT_EQ(message, nullptr);
  // A handler that leaves the request alone here answers with an empty reply, so the null pointer
  // is the expected value and no error.
  EXPECT_EQ(future.get(), nullptr);
}

TEST(ApiDeliveryTest, HandlerExceptionPassesThroughAndTheRequestIsDestroyed) {
  bool destroyed = false;
  auto provider = std::make_shared<HitchhikerRecorder>(std::make_shared<Journal>(), Answer::kThrow);
  MessagePtr message =
      std::make_unique<hitchhiker::QueueHitchhiker>("k", std::make_unique<Canary>(&destroyed));

  try {
    // The result is ignored because the call itself must throw. If the exception were stored in
    // the future instead, control would reach the next line and the test would fail.
    deliver(*provider, message);
    ADD_FAILURE() << "the handler's exception did not reach the caller";
  } catch (const std::logic_error& e) {
    // std::invalid_argument is a logic_error too, so the text is what tells the handler's
    // exception from a refusal.
    EXPECT_STREQ(e.what(), "handler failed");
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(message, nullptr);
}

// Follows a message through two deliveries: first as the load of a queue request, then on its own
// to the provider it is meant for.
TEST(ApiDeliveryTest, CarriedMessageOfOneLibraryReachesAProviderOfAnother) {
  auto journal = std::make_shared<Journal>();
  auto queue = std::make_shared<HitchhikerRecorder>(journal);
  auto versioning = std::make_shared<VersioningRecorder>(journal);
  MessagePtr message = std::make_unique<hitchhiker::QueueHitchhiker>(
      "k", std::make_unique<pvx::VersionRestore>(pvx::Resource(L"r"), "v3", 3, true));

  MessagePtr queued = deliver(*queue, message).get();
  // Takes the inner message out of the returned request. queued still owns the outer object, whose
  // message member is now empty.
  MessagePtr carried = std::move(dynamic_cast<hitchhiker::QueueHitchhiker&>(*queued).message);
  MessagePtr restored = deliver(*versioning, carried).get();

  auto& restore = dynamic_cast<pvx::VersionRestore&>(*restored);
  EXPECT_EQ(restore.versionText, "v3");
  EXPECT_EQ(restore.versionNumber, 3);
  // With a shared journal the order of entries shows that the carried message reached its handler
  // only on the second delivery.
  EXPECT_EQ(journal->handlers(),
            (std::vector<std::string>{"class connector::hitchhiker::v1::QueueHitchhiker",
                                      "class connector::pvx::VersionRestore"}));
}

// Races stop against deliveries and accepts any split between handled and refused. What must hold
// is that every delivery ends in exactly one of the two: with 4 threads of 200 messages, 790
// handled requires 10 refused.
TEST(ApiDeliveryTest, ConcurrentDeliveriesWhileTheProviderStops) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  auto journal = std::make_shared<Journal>();
  auto provider = std::make_shared<PvxSessionRecorder>(journal);
  std::atomic<int> handled{0};
  std::atomic<int> refused{0};
  std::atomic<int> started{0};

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The lambda captures the test's locals by reference, which is sound because all threads are
    // joined before those locals go out of scope.
    threads.emplace_back([&] {
      started.fetch_add(1);
      for (int i = 0; i < kPerThread; ++i) {
        MessagePtr message = std::make_unique<pvx::Ping>("s");
        connector::Future<MessagePtr> future = deliver(*provider, message);
        try {
          if (future.get() != nullptr) handled.fetch_add(1);
        } catch (const std::runtime_error& e) {
          // Counts a refusal only with the expected text and the message still in the caller's
          // hands. Any other runtime_error stays uncounted and makes the total fall short.
          if (std::string(e.what()) == kNotRunning.text && message != nullptr) refused.fetch_add(1);
        }
      }
    });
  }
  while (started.load() < kThreads) std::this_thread::yield();
  provider->stop();
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(handled.load() + refused.load(), kThreads * kPerThread);
  // Read after the joins, when no worker can add entries. Equal numbers mean that no refused
  // delivery had run a handler.
  EXPECT_EQ(static_cast<int>(journal->handlers().size()), handled.load());
}

// Goes through the Connector instead of a provider: the address selects the provider, and the
// provider then checks the type.
TEST(ApiDeliveryTest, ConnectorRoutesRequestsToTheirProvidersAndStopsThem) {
  auto journal = std::make_shared<Journal>();
  connector::Connector connector;
  connector.addServiceProvider("connector/v1/session", std::make_shared<SessionRecorder>(journal));
  connector.addServiceProvider("connector/v1/pvx/versioning",
                               std::make_shared<VersioningRecorder>(journal));

  MessagePtr reply =
      connector.handle(std::make_unique<pvx::VersionList>(), Address("connector/v1/pvx/versioning"))
          .get();
  EXPECT_NE(dynamic_cast<pvx::VersionList*>(reply.get()), nullptr);
  // The same request type that just succeeded is refused at the session address, so the Connector
  // does not search for a provider that fits the message.
  EXPECT_EQ(failureOf(connector.handle(std::make_unique<pvx::VersionList>(),
                                       Address("connector/v1/session")))
                .text,
            "Incorrect message type. Expected: class "
            "connector::ServiceMessage<class connector::session::v1::SessionServiceProvider> but "
            "found class connector::pvx::VersionList");

  // Stopping the Connector has to reach its providers: the next request has the right type and
  // address and must still be refused as not running.
  connector.stop();
  EXPECT_EQ(failureOf(connector.handle(std::make_unique<session::ListSession>(),
                                       Address("connector/v1/session")))
                .text,
            kNotRunning.text);
  // The journal covers the whole test, so the one entry also confirms that neither refused request
  // was handled.
  EXPECT_EQ(journal->handlers(), std::vector<std::string>{"class connector::pvx::VersionList"});
}

using MakeProviders = void (*)(std::shared_ptr<Journal>, std::shared_ptr<ServiceProvider>*,
                               std::shared_ptr<ServiceProvider>*);

TEST(ApiDeliveryTest, ProvidersOfALoadedLibraryTakeMessagesOfTheApiLibraries) {
  // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here and
  // not in a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* module = dlopen(API_TEST_PROVIDER_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  // dlsym returns an untyped address, so nothing checks the signature: MakeProviders must match
  // the exported function exactly.
  auto makeProviders = reinterpret_cast<MakeProviders>(dlsym(module, "apiTestMakeProviders"));
  ASSERT_NE(makeProviders, nullptr) << dlerror();
  auto journal = std::make_shared<Journal>();
  std::shared_ptr<ServiceProvider> sessionProvider;
  std::shared_ptr<ServiceProvider> fileAccess;
  // The module's providers write to the journal created here, so calls on both sides of the
  // library boundary end up in one record.
  makeProviders(journal, &sessionProvider, &fileAccess);

  MessagePtr newSession = std::make_unique<session::NewSession>(L"loaded");
  // The request was built outside the module, and the provider inside it must still recognise its
  // type, or the reply would be a refusal.
  MessagePtr reply = deliver(*sessionProvider, newSession).get();
  EXPECT_EQ(dynamic_cast<session::NewSession&>(*reply).name, L"loaded");

  MessagePtr read = std::make_unique<pvx::FileRead>(pvx::Resource(L"/f"));
  const void* whole = dynamic_cast<const void*>(read.get());
  reply = deliver(*fileAccess, read).get();
  EXPECT_EQ(dynamic_cast<const void*>(reply.get()), whole);

  // Type checking must work in the module for mismatches too: the text names both types, and the
  // message stays with the caller.
  MessagePtr misrouted = std::make_unique<session::DeleteSession>();
  Failure failure = failureOf(deliver(*fileAccess, misrouted));
  EXPECT_EQ(failure.text,
            "Incorrect message type. Expected: class "
            "connector::ServiceMessage<class connector::pvx::FileAccessServiceProvider> but found "
            "class connector::session::v1::DeleteSession");
  EXPECT_NE(misrouted, nullptr);

  EXPECT_EQ(journal->handlers(),
            (std::vector<std::string>{"class connector::session::v1::NewSession",
                                      "class connector::pvx::FileRead"}));
  // The providers' code lives in the module, which therefore stays loaded.
}

}  // namespace
}  // namespace apitest
