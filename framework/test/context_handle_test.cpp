// connector::Context::handle<T>.

#include "connector/context_handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/message.h"
#include "state_test_peer.h"

namespace {

using Reply = connector::Future<std::unique_ptr<connector::Message>>;
using connector::detail::FutureStatus;
using Peer = connector::detail::StateTestPeer;

// Sends requests through the handle member template of connector::Context into stub contexts whose
// virtual handle plays the next hop, and checks the reply future that comes back. The stubs answer
// at once, fail, stay pending, throw, or return a future on which then cannot succeed. Requests
// report their destruction through a counter owned by the test, which shows that the helper gives
// up the message on the error paths too. In the tests that keep a named pointer to the request, it
// must be null after the call.
struct Request : connector::Message {
  explicit Request(std::string t, int* d = nullptr) : text(std::move(t)), destroyed(d) {}
  ~Request() override {
    // The counter is optional: requests built without one are destroyed uncounted.
    if (destroyed) ++*destroyed;
  }
  std::string text;
  // Not owned. The int has to outlive the request, so the tests declare it before the pointer that
  // holds the message.
  int* destroyed;
};

struct Answer : connector::Message {
  explicit Answer(std::string t) : text(std::move(t)) {}
  std::string text;
};

// A context whose next hop is the test.
struct TestContext : connector::Context {
  enum class Mode { ReadyAnswer, Failed, Pending, Throw };
  Mode mode = Mode::ReadyAnswer;
  // When false, the override leaves the caller's pointer untouched, so whoever called it still
  // owns the message and has to destroy it.
  bool take = true;
  connector::Address seenAddress;
  std::string seenText;
  connector::Promise<std::unique_ptr<connector::Message>> pending;

  Reply handle(std::unique_ptr<connector::Message>&& message,
               connector::Address&& address) override {
    seenAddress = address;
    // Must come before the move below, which empties message.
    if (auto* r = dynamic_cast<Request*>(message.get())) seenText = r->text;
    if (take) {
      // The local dies at the end of this block, so a taken message is destroyed before the mode
      // is acted on, also when the mode is Throw.
      std::unique_ptr<connector::Message> taken(std::move(message));
    }
    switch (mode) {
      case Mode::ReadyAnswer:
        return connector::makeReadyFuture<std::unique_ptr<connector::Message>>(
            std::make_unique<Answer>("answer"));
      case Mode::Failed:
        return connector::makeExceptionalFuture<std::invalid_argument>(
            std::invalid_argument("next hop failed"));
      case Mode::Pending:
        // A promise gives out one future only, so a context in this mode can serve a single call.
        return pending.getFuture();
      case Mode::Throw:
      default:
        throw std::out_of_range("handle threw");
    }
  }
};

// Through the base: a derived context's own handle hides the member template.
connector::Context& base(connector::Context& c) { return c; }

std::string answerText(std::unique_ptr<connector::Message>& m) {
  // A null reply gives the marker text as well, since dynamic_cast of a null pointer is null.
  auto* a = dynamic_cast<Answer*>(m.get());
  return a ? a->text : "<not an answer>";
}

TEST(ContextHandle, ImmediateAnswerIsCompleteAtReturn) {
  auto ctx = std::make_shared<TestContext>();
  auto request = std::make_unique<Request>("req");
  connector::Address address("a", "b", "c");
  // The call gets a copy, so address is still intact for the comparison with seenAddress.
  Reply f = base(*ctx).handle(std::move(request), connector::Address(address));
  EXPECT_EQ(request, nullptr);
  ASSERT_NE(f.state, nullptr);
  // Looked at before get, because get would wait and so hide a reply that completes late.
  EXPECT_EQ(Peer::status(*f.state), FutureStatus::kValue);
  auto reply = f.get();
  EXPECT_EQ(answerText(reply), "answer");
  EXPECT_EQ(ctx->seenAddress, address);
  EXPECT_EQ(ctx->seenText, "req");
}

TEST(ContextHandle, FailedAnswerKeepsTypeAndText) {
  auto ctx = std::make_shared<TestContext>();
  ctx->mode = TestContext::Mode::Failed;
  Reply f = base(*ctx).handle(std::make_unique<Request>("req"), connector::Address("x"));
  try {
    f.get();
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "next hop failed");
  }
}

TEST(ContextHandle, CallerPointerEmptyWhetherTakenOrNot) {
  int destroyed = 0;
  auto ctx = std::make_shared<TestContext>();
  ctx->take = false;
  auto request = std::make_unique<Request>("kept by helper", &destroyed);
  Reply f = base(*ctx).handle(std::move(request), connector::Address("x"));
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(destroyed, 1);  // the helper destroyed the message the context left
  ctx->take = true;
  auto r2 = std::make_unique<Request>("taken", &destroyed);
  Reply g = base(*ctx).handle(std::move(r2), connector::Address("x"));
  EXPECT_EQ(r2, nullptr);
  // Both requests share the counter: 1 after the untaken one, 2 after the taken one.
  EXPECT_EQ(destroyed, 2);
}

TEST(ContextHandle, PendingAnswerCompletedOnResolvingThread) {
  auto ctx = std::make_shared<TestContext>();
  ctx->mode = TestContext::Mode::Pending;
  Reply f = base(*ctx).handle(std::make_unique<Request>("req"), connector::Address("x", "y"));
  EXPECT_EQ(Peer::status(*f.state), FutureStatus::kPending);
  // A continuation on the returned future runs where that future completes.
  std::thread::id completedOn;
  Reply g = f.then([&](Reply& r) {
    completedOn = std::this_thread::get_id();
    return r.get();
  });
  std::thread::id resolver;
  std::thread t([&] {
    resolver = std::this_thread::get_id();
    ctx->pending.setValue(std::make_unique<Answer>("late"));
  });
  // The join also makes the plain thread ids written by the other thread readable here.
  t.join();
  EXPECT_EQ(completedOn, resolver);
  auto reply = g.get();
  EXPECT_EQ(answerText(reply), "late");
}

// A reply future whose result is already bound to a continuation makes then
// fail; the message the context left is still destroyed.
struct BoundReplyContext : connector::Context {
  Reply handle(std::unique_ptr<connector::Message>&&, connector::Address&&) override {
    Reply reply = pending.getFuture();
    auto state = reply.state;
    // Binding through the state and not through reply leaves reply itself valid, so the caller's
    // then passes the validity check and fails on the continuation that is already there.
    bound = state->then([](Reply& r) { return r.get(); });
    return reply;
  }
  connector::Promise<std::unique_ptr<connector::Message>> pending;
  Reply bound;
};

TEST(ContextHandle, ReplyFutureWithContinuation) {
  int destroyed = 0;
  auto ctx = std::make_shared<BoundReplyContext>();
  auto request = std::make_unique<Request>("req", &destroyed);
  try {
    base(*ctx).handle(std::move(request), connector::Address("x"));
    FAIL();
  } catch (const std::runtime_error& e) {
    // The wording with "has returned" is that of then; get words the same condition without "has".
    EXPECT_STREQ(e.what(),
                 "Future already has returned it's value or has an associated continuation.");
  }
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(ContextHandle, ExceptionFromHandleLeavesHelperAndMessageIsDestroyed) {
  int destroyed = 0;
  auto ctx = std::make_shared<TestContext>();
  ctx->mode = TestContext::Mode::Throw;
  ctx->take = false;
  auto request = std::make_unique<Request>("req", &destroyed);
  EXPECT_THROW(base(*ctx).handle(std::move(request), connector::Address("x")), std::out_of_range);
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(destroyed, 1);
}

// A reply future that is not valid makes then fail.
struct InvalidReplyContext : connector::Context {
  Reply handle(std::unique_ptr<connector::Message>&&, connector::Address&&) override {
    // A default-constructed future has no state behind it.
    return Reply();
  }
};

TEST(ContextHandle, InvalidReplyFuture) {
  auto ctx = std::make_shared<InvalidReplyContext>();
  try {
    base(*ctx).handle(std::make_unique<Request>("req"), connector::Address("x"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Future state isn't valid!");
  }
}

}  // namespace
