// One-shot publisher and reducing subscriber.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "state_test_peer.h"

namespace {

using namespace connector::reactive_streams;
using connector::common::DataBuffer;
using connector::detail::FutureStatus;
using Peer = connector::detail::StateTestPeer;

// A publisher that sends a list of chunks, then completes or fails, once the
// demand allows; optionally from another thread.
struct ChunkedPublisher : PublisherAPI<DataBuffer>,
                          Subscription,
                          std::enable_shared_from_this<ChunkedPublisher> {
  explicit ChunkedPublisher(std::vector<std::string> c, bool failAtEnd = false)
      : chunks(std::move(c)), fail(failAtEnd) {}
  connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<SubscriberAPI<DataBuffer>> s) override {
    // The subscriber is stored before onSubscribe because a request made inside that call runs
    // pump at once, and pump sends through this field.
    subscriber = s;
    // shared_from_this works only when a shared_ptr already owns the publisher, so tests create it
    // with make_shared.
    s->onSubscribe(std::static_pointer_cast<Subscription>(shared_from_this()));
  }
  // The amount is recorded for tests to inspect but does not limit delivery: the outermost call
  // sends every remaining chunk on the caller's thread. A request made from within onNext only
  // adds to the total, because inRequest keeps pump from nesting.
  void request(std::uint64_t n) override {
    requested += n;
    if (!inRequest) pump();
  }
  void cancel() override { ++cancels; }
  void pump() {
    inRequest = true;
    // The cancel count is read again before each chunk, so a cancel made inside onNext stops the
    // loop before the next one. With three chunks and a cancel during the second, next stays at 2
    // and the third is not sent.
    while (cancels == 0 && next < chunks.size()) {
      DataBuffer b(chunks[next++]);
      subscriber->onNext(std::move(b));
    }
    // A cancelled stream gets neither onError nor onComplete, so this check is repeated after the
    // loop.
    if (cancels == 0) {
      if (fail) {
        subscriber->onError(std::make_exception_ptr(std::invalid_argument("stream failed")));
      } else {
        subscriber->onComplete();
      }
    }
    inRequest = false;
    subscriber.reset();
  }
  std::vector<std::string> chunks;
  bool fail;
  std::shared_ptr<SubscriberAPI<DataBuffer>> subscriber;
  // Unsigned sum of all requested amounts. It wraps on overflow: one more item on top of the
  // maximum would leave 0.
  std::uint64_t requested = 0;
  std::size_t next = 0;
  // A counter rather than a flag, so that a test can tell one cancel from several.
  int cancels = 0;
  bool inRequest = false;
};

// ---- one-shot publisher --------------------------------------------------------

template <typename T>
struct DemandSubscriber : SubscriberAPI<T> {
  // Stores the subscription without requesting anything, which leaves the test in control of when
  // demand arises.
  void onSubscribe(std::weak_ptr<Subscription> s) override {
    subscription = s;
    events.push_back("subscribe");
  }
  void onComplete() override { events.push_back("complete"); }
  connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }
  void onNext(T&& item) override {
    items.push_back(std::move(item));
    events.push_back("next");
    // The nested request comes after the item and its event are recorded, so anything delivered
    // from inside it would appear later in the log.
    if (requestInside) subscription.lock()->request(1);
  }
  void onError(std::exception_ptr) override { events.push_back("error"); }
  std::weak_ptr<Subscription> subscription;
  std::vector<std::string> events;
  std::vector<T> items;
  bool requestInside = false;
};

// Zero demand must deliver nothing. A demand of 2 still yields one item and one completion, even
// though onNext requests again while the first request is running, and a later request for 5 adds
// no event.
TEST(OneShotPublisher, SendsOnlyWithDemandAndExactlyOnce) {
  auto p = makeOneShotPublisher(std::string("value"));
  auto s = std::make_shared<DemandSubscriber<std::string>>();
  s->requestInside = true;
  p->subscribe(s);
  EXPECT_EQ(s->events, (std::vector<std::string>{"subscribe"}));
  s->subscription.lock()->request(0);
  EXPECT_EQ(s->events.size(), 1u);
  s->subscription.lock()->request(2);
  EXPECT_EQ(s->events, (std::vector<std::string>{"subscribe", "next", "complete"}));
  EXPECT_EQ(s->items, (std::vector<std::string>{"value"}));
  s->subscription.lock()->request(5);
  EXPECT_EQ(s->events.size(), 3u);
}

// Demand that arrives after a cancel must produce neither the item nor a completion, so the log
// stays at the single subscribe entry.
TEST(OneShotPublisher, NothingAfterCancel) {
  auto p = makeOneShotPublisher(std::string("value"));
  auto s = std::make_shared<DemandSubscriber<std::string>>();
  p->subscribe(s);
  s->subscription.lock()->cancel();
  s->subscription.lock()->request(1);
  EXPECT_EQ(s->events, (std::vector<std::string>{"subscribe"}));
}

TEST(OneShotPublisher, SecondSubscriberRefused) {
  auto p = makeOneShotPublisher(std::string("value"));
  auto s = std::make_shared<DemandSubscriber<std::string>>();
  p->subscribe(s);
  try {
    p->subscribe(std::make_shared<DemandSubscriber<std::string>>());
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Only one subscription allowed.");
  }
}

// The future is asked for twice to show that each call gives a usable, ready future and that no
// subscriber is needed.
TEST(OneShotPublisher, FutureIsTrueBeforeSubscription) {
  auto p = makeOneShotPublisher(DataBuffer(std::string("x")));
  EXPECT_TRUE(p->getFuture().get());
  EXPECT_TRUE(p->getFuture().get());
}

// Mended fault (same class as the transform's raw back pointer): the
// subscription outliving its publisher is harmless.
TEST(OneShotPublisher, SubscriptionOutlivingPublisher) {
  auto s = std::make_shared<DemandSubscriber<std::string>>();
  std::shared_ptr<Subscription> held;
  {
    auto p = makeOneShotPublisher(std::string("value"));
    p->subscribe(s);
    // The subscriber keeps just a weak pointer, so this strong reference is what carries the
    // subscription past the end of the block.
    held = s->subscription.lock();
  }
  // With the publisher gone the request delivers nothing: no item, completion or error joins the
  // log.
  held->request(1);
  held->cancel();
  EXPECT_EQ(s->events, (std::vector<std::string>{"subscribe"}));
}

// ---- reduce --------------------------------------------------------------------

TEST(Reduce, OverOneShotPublisherIsCompleteAtOnce) {
  auto p = makeOneShotPublisher(DataBuffer(std::string("whole body")));
  auto f = reduce<DataBuffer, DataBuffer>(p, appendChunk, DataBuffer());
  // A fatal assertion, because the next line dereferences the state.
  ASSERT_NE(f.state, nullptr);
  // The status is read before get, which would otherwise wait and hide a result that was not yet
  // there. No other thread is involved, so the lock is not taken.
  EXPECT_EQ(Peer::status(*f.state), FutureStatus::kValue);
  EXPECT_EQ(f.get().toString(), "whole body");
}

TEST(Reduce, EmptyStreamPointerGivesInitialValue) {
  auto f = reduce<DataBuffer, DataBuffer>(nullptr, appendChunk, DataBuffer(std::string("initial")));
  EXPECT_EQ(f.get().toString(), "initial");
}

TEST(Reduce, ChunksJoinedInOrder) {
  auto p = std::make_shared<ChunkedPublisher>(std::vector<std::string>{"one ", "two ", "three"});
  auto f = reduce<DataBuffer, DataBuffer>(p, appendChunk, DataBuffer());
  EXPECT_EQ(f.get().toString(), "one two three");
  // The total must be the largest 64-bit value, meaning unbounded demand. A further request for a
  // single item would wrap it to 0 and fail here.
  EXPECT_EQ(p->requested, ~std::uint64_t{0});
}

TEST(Reduce, FailingPublisherFailsTheFuture) {
  auto p = std::make_shared<ChunkedPublisher>(std::vector<std::string>{"one"}, true);
  auto f = reduce<DataBuffer, DataBuffer>(p, appendChunk, DataBuffer());
  try {
    f.get();
    FAIL();
  } catch (const std::invalid_argument& e) {
    // Type and text both have to match, which shows that the publisher's own exception reaches the
    // caller although one chunk had already been reduced.
    EXPECT_STREQ(e.what(), "stream failed");
  }
}

// Mended fault: a throwing reducer made reduce yield the truncated value as
// success. Now the value future fails with the reducer's exception and the
// upstream is cancelled.
TEST(Reduce, ThrowingReducerFailsAndCancelsUpstream) {
  auto p = std::make_shared<ChunkedPublisher>(std::vector<std::string>{"first", "second", "third"});
  int calls = 0;
  auto f = reduce<DataBuffer, DataBuffer>(
      p,
      [&](DataBuffer&& chunk, DataBuffer&& acc) -> DataBuffer {
        // The first chunk is appended and the second throws, so the accumulator holds only "first"
        // at the moment of failure.
        if (++calls == 2) throw std::length_error("reducer broke");
        acc.append(chunk);
        return std::move(acc);
      },
      DataBuffer());
  try {
    f.get();
    FAIL() << "a truncated body must not be reported as success";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "reducer broke");
  }
  // Exactly one cancel is expected. Without it the publisher would go on to send "third" and then
  // complete.
  EXPECT_EQ(p->cancels, 1);
  EXPECT_EQ(calls, 2);
}

// A stream whose publisher drops the subscriber before completing is cut
// short: the partial value must not be reported as the whole.
TEST(Reduce, ReleasedBeforeEndFails) {
  // The publisher lets the subscriber go before the end of the stream.
  struct Dropping : PublisherAPI<DataBuffer>, Subscription {
    connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }
    // Keeps the subscriber without calling onSubscribe, so the test itself decides when items
    // arrive and when the reference is dropped.
    void subscribe(std::shared_ptr<SubscriberAPI<DataBuffer>> s) override { held = s; }
    void request(std::uint64_t) override {}
    void cancel() override {}
    std::shared_ptr<SubscriberAPI<DataBuffer>> held;
  };
  auto p = std::make_shared<Dropping>();
  auto f = reduce<DataBuffer, DataBuffer>(p, appendChunk, DataBuffer());
  p->held->onNext(DataBuffer(std::string("part")));
  // The test depends on this being the last owning reference: releasing it destroys the reducer
  // while it is still active, and that must fail the future instead of leaving get waiting.
  p->held.reset();
  try {
    f.get();
    FAIL() << "a truncated stream was reported as complete";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Stream ended before it completed.");
  }
}

TEST(Reduce, DeliveredFromAnotherThread) {
  struct Threaded : PublisherAPI<DataBuffer> {
    connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }
    void subscribe(std::shared_ptr<SubscriberAPI<DataBuffer>> s) override { sub = s; }
    std::shared_ptr<SubscriberAPI<DataBuffer>> sub;
  };
  auto p = std::make_shared<Threaded>();
  auto f = reduce<DataBuffer, DataBuffer>(p, appendChunk, DataBuffer());
  // The lambda captures by reference, so the thread has to be joined before the publisher leaves
  // scope. The subscriber was stored during reduce, before the thread starts, so the thread sees
  // it without a lock.
  std::thread t([&] {
    for (int i = 0; i < 100; ++i) p->sub->onNext(DataBuffer(std::string("ab")));
    // Completion must come before the reset below, since dropping the subscriber first would count
    // as a stream cut short.
    p->sub->onComplete();
    p->sub.reset();
  });
  // get waits here for the other thread's onComplete. 100 chunks of 2 bytes make 200.
  EXPECT_EQ(f.get().size, 200u);
  t.join();
}

// ---- reducing subscriber directly ---------------------------------------------------

using Reducer = ReducingSubscriber<int, int>;

TEST(ReducingSubscriber, SubscriptionWentAway) {
  auto r = std::make_shared<Reducer>([](int&& a, int&& b) { return a + b; }, 0);
  try {
    // An expired weak pointer is reported by throwing straight to the caller of onSubscribe, not
    // through a future.
    r->onSubscribe(std::weak_ptr<Subscription>());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Subscription went away!");
  }
}

TEST(ReducingSubscriber, FuturesPerState) {
  auto sum = [](int&& a, int&& b) { return a + b; };
  {
    auto r = std::make_shared<Reducer>(sum, 1);
    auto done = r->getFuture();
    auto value = r->getValueFuture();
    r->onNext(2);
    r->onNext(3);
    r->onComplete();
    EXPECT_TRUE(done.get());
    // The initial value takes part in the reduction: 1 + 2 = 3, then 3 + 3 = 6.
    EXPECT_EQ(value.get(), 6);
    // Asking again after completion gives a fresh future that is already true.
    EXPECT_TRUE(r->getFuture().get());
  }
  {
    auto r = std::make_shared<Reducer>(sum, 1);
    r->onNext(4);
    r->cancel();
    // Cancelling is not an error: the completion future yields false, and the value future keeps
    // what was reduced so far, 1 + 4 = 5.
    EXPECT_FALSE(r->getFuture().get());
    EXPECT_EQ(r->getValueFuture().get(), 5);
    // Signals that arrive late, after the cancel, must be tolerated without throwing.
    r->onNext(100);
    r->onComplete();
  }
  {
    auto r = std::make_shared<Reducer>(sum, 1);
    r->onError(std::make_exception_ptr(std::invalid_argument("e")));
    // Both futures are requested after the error, so the exception has to be kept and handed to
    // each of them.
    EXPECT_THROW(r->getFuture().get(), std::invalid_argument);
    EXPECT_THROW(r->getValueFuture().get(), std::invalid_argument);
  }
  {
    // A second completion future replaces the first, which breaks.
    auto r = std::make_shared<Reducer>(sum, 0);
    auto first = r->getFuture();
    auto second = r->getFuture();
    try {
      first.get();
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Promise destroyed before it provided a value.");
    }
    r->onComplete();
    EXPECT_TRUE(second.get());
  }
}

// Other libraries' copies of the template read the state as the 32-bit
// number right after the upstream reference: each end must leave the number
// they expect there.
TEST(ReducingSubscriber, EndsWriteTheSharedStateNumbers) {
  // Each row pairs a way of ending the subscriber with the number its state must then hold; the
  // first row leaves it active, which is 0.
  const std::pair<std::function<void(Reducer&)>, std::uint32_t> cases[] = {
      {[](Reducer&) {}, 0},
      {[](Reducer& r) { r.onComplete(); }, 1},
      {[](Reducer& r) { r.cancel(); }, 2},
      {[](Reducer& r) { r.onError(std::make_exception_ptr(std::logic_error("e"))); }, 3},
  };
  // Addresses are compared as integers because the two fields have different types.
  auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  for (const auto& [end, number] : cases) {
    auto r = std::make_shared<Reducer>([](int&& a, int&& b) { return a + b; }, 0);
    end(*r);
    EXPECT_EQ(static_cast<std::uint32_t>(Peer::state(*r)), number);
    // The state must start at the byte where the weak pointer ends, with no padding or other field
    // between. If a weak pointer takes 16 bytes, the state sits 16 bytes after the start of
    // upstream.
    EXPECT_EQ(at(&Peer::state(*r)), at(&Peer::upstream(*r)) + sizeof(std::weak_ptr<Subscription>));
  }
}

TEST(ReducingSubscriber, DestructorWhileActiveFailsBothFutures) {
  // Declared outside the block so that both futures outlive the subscriber they came from.
  connector::Future<int> value;
  connector::Future<bool> done;
  {
    auto r = std::make_shared<Reducer>([](int&& a, int&& b) { return a + b; }, 10);
    value = r->getValueFuture();
    done = r->getFuture();
    r->onNext(5);
  }
  // The partial sum, 10 + 5 = 15, must not come out as a result: destruction without a completion,
  // cancel or error fails both futures.
  EXPECT_THROW(value.get(), std::runtime_error);
  EXPECT_THROW(done.get(), std::runtime_error);
}

}  // namespace
