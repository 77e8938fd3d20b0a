// Stream interfaces, transform processor, callback subscriber and
// Cancellers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "connector/reactive_streams/reactive_streams.h"
#include "state_test_peer.h"

namespace {

using namespace connector::reactive_streams;
using Peer = connector::detail::StateTestPeer;
// All 64 bits set, the largest demand there is: additions stop here instead of wrapping, and a
// callback subscriber asks its upstream for this much.
constexpr std::uint64_t kAll = ~std::uint64_t{0};

// ---- test parties ----------------------------------------------------------

// Upstream subscription that records what it was asked.
struct RecordingSubscription : Subscription {
  // Zero is recorded like any other number, which lets a test tell a request for nothing from no
  // request at all.
  void request(std::uint64_t n) override {
    std::lock_guard<std::mutex> l(m);
    requests.push_back(n);
  }
  // A count rather than a flag, so that a test can tell one cancel from a repeated one.
  void cancel() override {
    std::lock_guard<std::mutex> l(m);
    ++cancels;
  }
  // The copy is made under the lock, so the caller can compare it while other threads go on
  // appending.
  std::vector<std::uint64_t> requestsCopy() {
    std::lock_guard<std::mutex> l(m);
    return requests;
  }
  int cancelCount() {
    std::lock_guard<std::mutex> l(m);
    return cancels;
  }
  std::mutex m;
  std::vector<std::uint64_t> requests;
  int cancels = 0;
};

// Downstream subscriber that records events.
template <typename T>
struct RecordingSubscriber : SubscriberAPI<T> {
  // Only the weak reference is kept. The recorder never prolongs the subscription's life, so tests
  // can watch it expire together with its processor.
  void onSubscribe(std::weak_ptr<Subscription> s) override {
    std::lock_guard<std::mutex> l(m);
    subscription = s;
    events.push_back("subscribe");
  }
  void onComplete() override {
    std::lock_guard<std::mutex> l(m);
    events.push_back("complete");
  }
  // Already resolved, so it says nothing about when the stream ends. The tests take that from the
  // future of the processor or of the callback subscriber.
  connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }
  // Item and event are added under one lock, so whoever sees "next" in the events knows that the
  // item is stored too.
  void onNext(T&& item) override {
    std::lock_guard<std::mutex> l(m);
    items.push_back(std::move(item));
    events.push_back("next");
  }
  void onError(std::exception_ptr e) override {
    std::lock_guard<std::mutex> l(m);
    error = e;
    events.push_back("error");
  }
  std::vector<std::string> eventsCopy() {
    std::lock_guard<std::mutex> l(m);
    return events;
  }
  // Gives null once the subscription is gone; the requester thread in
  // ConcurrentDownstreamAndRelease uses that to stop.
  std::shared_ptr<Subscription> sub() {
    std::lock_guard<std::mutex> l(m);
    return subscription.lock();
  }
  std::mutex m;
  std::weak_ptr<Subscription> subscription;
  std::vector<std::string> events;
  // Tests read this without the lock, which works because those that do so deliver their items on
  // the test's own thread.
  std::vector<T> items;
  std::exception_ptr error;
};

// A simple publisher that hands a recording subscription to its subscriber.
template <typename T>
struct ManualPublisher : PublisherAPI<T> {
  connector::Future<bool> getFuture() override { return connector::makeReadyFuture<bool>(true); }
  // The publisher keeps a strong reference to its subscriber. A test that wants to see the
  // subscriber destroyed has to reset this member as well as its own pointer.
  void subscribe(std::shared_ptr<SubscriberAPI<T>> s) override {
    subscriber = s;
    s->onSubscribe(subscription);
  }
  // Owned here and handed out weakly, so the counts can still be read after the subscriber has
  // gone.
  std::shared_ptr<RecordingSubscription> subscription = std::make_shared<RecordingSubscription>();
  std::shared_ptr<SubscriberAPI<T>> subscriber;
};

using Proc = TransformProcessor<int, std::string>;

std::shared_ptr<Proc> makeToString() {
  return makeTransform<int, std::string>([](int&& v) { return std::to_string(v); });
}

// ---- interfaces ------------------------------------------------------------

TEST(StreamInterfaces, Shape) {
  // These are checks at compile time: a broken hierarchy fails the build, not the test run.
  static_assert(std::is_polymorphic_v<Subscription> && std::is_abstract_v<Subscription>);
  static_assert(std::is_abstract_v<Canceller> && std::is_abstract_v<Publisher> &&
                std::is_abstract_v<Subscriber>);
  static_assert(std::is_base_of_v<Publisher, PublisherAPI<int>>);
  static_assert(std::is_base_of_v<Subscriber, SubscriberAPI<int>>);
  static_assert(std::is_base_of_v<Subscriber, Processor> &&
                std::is_base_of_v<Publisher, Processor>);
  static_assert(std::is_base_of_v<SubscriberAPI<int>, ProcessorAPI<int, std::string>>);
  static_assert(std::is_base_of_v<PublisherAPI<std::string>, ProcessorAPI<int, std::string>>);
  static_assert(std::is_base_of_v<Processor, ProcessorAPI<int, std::string>>);
  static_assert(std::has_virtual_destructor_v<Subscription> &&
                std::has_virtual_destructor_v<Processor>);
  // Two Subscriber and two Publisher base parts, every path leads to the one
  // implementation.
  auto p = makeToString();
  Processor* asProcessor = p.get();
  Subscriber* viaProcessor = asProcessor;
  Subscriber* viaApi = static_cast<SubscriberAPI<int>*>(p.get());
  // Different addresses prove two separate Subscriber parts. A direct conversion from the
  // processor would therefore be ambiguous, which is why the casts name the path to take.
  EXPECT_NE(static_cast<void*>(viaProcessor), static_cast<void*>(viaApi));
  EXPECT_NE(dynamic_cast<Proc*>(viaProcessor), nullptr);
  auto f = static_cast<Publisher*>(static_cast<PublisherAPI<std::string>*>(p.get()))->getFuture();
  // The future was taken through the Publisher side and the refusal comes through the Subscriber
  // side, so both sides reach the same promise.
  EXPECT_THROW(viaProcessor->getFuture(), std::runtime_error);  // one future per promise
  p->cancel();
  EXPECT_FALSE(f.get());
}

// ---- transform processor -----------------------------------------------------

TEST(TransformProcessor, DemandThreeThenTwoRequestsThreeThenFive) {
  auto p = makeToString();
  ManualPublisher<int> up;
  up.subscribe(p);
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  // Upstream arrived before any downstream asked for items, and the processor still reported its
  // demand, which was 0.
  EXPECT_EQ(up.subscription->requestsCopy(), (std::vector<std::uint64_t>{0}));
  down->sub()->request(3);
  down->sub()->request(2);
  // What goes upstream is the total outstanding demand, not the increment: 0 + 3 gives 3, then 3 +
  // 2 gives 5.
  EXPECT_EQ(up.subscription->requestsCopy(), (std::vector<std::uint64_t>{0, 3, 5}));
  up.subscriber->onNext(1);
  // Each delivered item uses up one unit: 5 - 1 = 4.
  EXPECT_EQ(Peer::demand(*p), 4u);
  // Asking for 0 leaves the demand at 4 but still sends that total upstream again.
  down->sub()->request(0);
  EXPECT_EQ(up.subscription->requestsCopy().back(), 4u);
  EXPECT_EQ(down->items, (std::vector<std::string>{"1"}));
}

TEST(TransformProcessor, DemandSaturatesAtAllBits) {
  auto p = makeToString();
  ManualPublisher<int> up;
  up.subscribe(p);
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  down->sub()->request(kAll);
  // Plain 64-bit addition would wrap here, as all bits set plus 7 comes to 6. The demand has to
  // stay at the maximum instead.
  down->sub()->request(7);
  EXPECT_EQ(Peer::demand(*p), kAll);
  EXPECT_EQ(up.subscription->requestsCopy().back(), kAll);
  // The same limit holds for a request made on the processor itself rather than through its
  // subscription.
  p->request(kAll - 1);
  EXPECT_EQ(Peer::demand(*p), kAll);
}

TEST(TransformProcessor, DemandRequestedBeforeUpstreamArrives) {
  auto p = makeToString();
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  // With no upstream yet the demand is only stored; the upstream then gets it in a single request
  // when it arrives.
  down->sub()->request(4);
  ManualPublisher<int> up;
  up.subscribe(p);
  EXPECT_EQ(up.subscription->requestsCopy(), (std::vector<std::uint64_t>{4}));
}

TEST(TransformProcessor, CancelledBeforeUpstreamCancelsItAndNeverRequests) {
  auto p = makeToString();
  auto f = p->getFuture();
  p->cancel();
  ManualPublisher<int> up;
  up.subscribe(p);
  // An upstream that meets a cancelled processor is cancelled at once instead of being told a
  // demand, so it has no reason to start producing.
  EXPECT_EQ(up.subscription->cancelCount(), 1);
  EXPECT_TRUE(up.subscription->requestsCopy().empty());
  EXPECT_FALSE(f.get());
}

TEST(TransformProcessor, CancelEndsDownstreamWithCompleteAndFutureFalse) {
  auto p = makeToString();
  ManualPublisher<int> up;
  up.subscribe(p);
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  auto f = p->getFuture();
  // Cancelling through the subscription works in both directions: upstream is cancelled once, and
  // downstream is told "complete". Only the future's false tells this end from a normal
  // completion.
  down->sub()->cancel();
  EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "complete"}));
  EXPECT_EQ(up.subscription->cancelCount(), 1);
  EXPECT_FALSE(f.get());
  // End states are final.
  p->onComplete();
  p->onError(std::make_exception_ptr(std::runtime_error("late")));
  p->cancel();
  // None of the three later ends adds an event to the two already recorded.
  EXPECT_EQ(down->eventsCopy().size(), 2u);
}

// Ends the processor the way named: "cancel", "complete" or "error".
void bringEnd(Proc& p, const std::string& end) {
  if (end == "cancel") {
    p.cancel();
  } else if (end == "complete") {
    p.onComplete();
  } else {
    // Reached for every other name, not just "error", so a misspelt end would silently test a
    // failure.
    p.onError(std::make_exception_ptr(std::runtime_error("upstream failed")));
  }
}

// A downstream whose onNext blocks until released, recording what it sees.
struct BlockingSubscriber : RecordingSubscriber<std::string> {
  // The wait happens before the base class takes its lock. The test thread can therefore call
  // eventsCopy while the item is held here.
  void onNext(std::string&& item) override {
    entered.store(true);
    while (!release.load()) std::this_thread::yield();
    RecordingSubscriber<std::string>::onNext(std::move(item));
  }
  // Set by the delivering thread once it is inside onNext, so the test knows that the item is in
  // flight before it brings the end.
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
};

// An end that comes from another thread while an item is on its way
// downstream waits for that item: the downstream never sees an item after its
// end, and still sees the end exactly once.
TEST(TransformProcessor, EndWhileItemInFlightComesAfterTheItem) {
  for (const char* end : {"cancel", "complete", "error"}) {
    SCOPED_TRACE(end);
    auto p = makeToString();
    ManualPublisher<int> up;
    up.subscribe(p);
    auto down = std::make_shared<BlockingSubscriber>();
    p->subscribe(down);
    down->sub()->request(1);
    std::thread producer([&] { p->onNext(7); });
    while (!down->entered.load()) std::this_thread::yield();
    // Held as a std::string so that the comparison below looks at the text and not at the
    // addresses of two literals.
    const std::string e = end;
    bringEnd(*p, e);
    // bringEnd has already returned although the producer is still blocked: the end is left
    // pending, and the thread that brings it does not wait.
    EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe"}));
    down->release.store(true);
    // The producer's onNext passes on the pending end after its item, so joining that thread is
    // enough to see both.
    producer.join();
    EXPECT_EQ(down->eventsCopy(),
              (std::vector<std::string>{"subscribe", "next", e == "error" ? "error" : "complete"}));
    p->onNext(8);  // after the end: dropped
    EXPECT_EQ(down->eventsCopy().size(), 3u);
  }
}

// A downstream whose onSubscribe runs a hook before it returns.
struct HookedSubscriber : RecordingSubscriber<std::string> {
  void onSubscribe(std::weak_ptr<Subscription> s) override {
    // Recording comes first and gives up the lock before the hook runs. The hook reads eventsCopy,
    // which takes the same mutex and would otherwise deadlock.
    RecordingSubscriber<std::string>::onSubscribe(s);
    if (hook) hook();
  }
  std::function<void()> hook;
};

// An end that another thread brings while the downstream is still inside its
// onSubscribe is handed on once onSubscribe has returned.
TEST(TransformProcessor, EndDuringOnSubscribeComesAfterIt) {
  for (const char* end : {"cancel", "complete", "error"}) {
    SCOPED_TRACE(end);
    const std::string e = end;
    auto p = makeToString();
    ManualPublisher<int> up;
    up.subscribe(p);
    auto f = p->getFuture();
    auto down = std::make_shared<HookedSubscriber>();
    std::vector<std::string> seenInside;
    down->hook = [&] {
      // Joined inside the hook, so the end is complete from the other thread's view before
      // onSubscribe returns. A processor that made this thread wait for onSubscribe would hang the
      // test.
      std::thread other([&] { bringEnd(*p, e); });
      other.join();
      seenInside = down->eventsCopy();
    };
    p->subscribe(down);
    EXPECT_EQ(seenInside, (std::vector<std::string>{"subscribe"}));
    EXPECT_EQ(down->eventsCopy(),
              (std::vector<std::string>{"subscribe", e == "error" ? "error" : "complete"}));
    // The events cannot tell "cancel" from "complete", so the state and the future are checked to
    // show which end was recorded.
    EXPECT_EQ(Peer::state(*p), e == "cancel"     ? StreamState::kCancelled
                               : e == "complete" ? StreamState::kCompleted
                                                 : StreamState::kFailed);
    if (e == "error") {
      EXPECT_THROW(f.get(), std::runtime_error);
    } else {
      // True for "complete" and false for "cancel".
      EXPECT_EQ(f.get(), e == "complete");
    }
  }
}

// A downstream whose onComplete throws.
struct ThrowingCompleteSubscriber : RecordingSubscriber<std::string> {
  void onComplete() override {
    // Records before it throws, so the test can see that the call arrived, and that it came once.
    RecordingSubscriber<std::string>::onComplete();
    throw std::logic_error("downstream failed");
  }
};

// Whatever the downstream does at its end, the completion future is resolved
// and the processor's destruction does not end the process.
TEST(TransformProcessor, ThrowingDownstreamCompleteStillResolvesTheFuture) {
  for (const char* end : {"cancel", "complete", "destroy"}) {
    SCOPED_TRACE(end);
    const std::string e = end;
    auto down = std::make_shared<ThrowingCompleteSubscriber>();
    auto p = makeToString();
    p->subscribe(down);
    auto f = p->getFuture();
    // Stays empty if the future is never resolved, which keeps that case apart from a future
    // resolved with false.
    std::optional<bool> resolved;
    // A continuation is used because get() on a future that is never resolved would block the test
    // instead of failing it.
    auto g = f.then([&](connector::Future<bool>& r) {
      resolved = r.get();
      return 0;
    });
    if (e == "cancel") {
      // The downstream's exception reaches the caller of cancel, yet the future must have been
      // resolved by then.
      EXPECT_THROW(p->cancel(), std::logic_error);
    } else if (e == "complete") {
      EXPECT_THROW(p->onComplete(), std::logic_error);
    } else {
      // This drops the last reference and runs the destructor. Destructors are noexcept by
      // default, so an exception escaping from the downstream here would call std::terminate.
      p.reset();
    }
    // Destroying an active processor counts as completion, so "destroy" expects true just as
    // "complete" does; only "cancel" expects false.
    EXPECT_EQ(resolved, std::optional<bool>(e != "cancel"));
    EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "complete"}));
  }
}

// A processor is only made by makeTransform, which links its subscription;
// one built by hand would ignore every request and cancel.
TEST(TransformProcessor, OnlyTheFactoryConstructs) {
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_FALSE((std::is_constructible_v<Proc, std::function<std::string(int&&)>>));
  EXPECT_FALSE((std::is_constructible_v<OneShotPublisher<int>, int&&>));
}

// Other libraries' copies of the template read the state as the 32-bit
// number right after the demand: each end must leave the number they expect.
TEST(TransformProcessor, EndsWriteTheSharedStateNumbers) {
  // The empty name stands for a processor that has not ended, whose state must read 0.
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"", 0}, {"complete", 1}, {"cancel", 2}, {"error", 3}};
  // Addresses are compared as integers, which allows the distance between two members of different
  // types to be checked.
  auto at = [](const void* a) { return reinterpret_cast<std::uintptr_t>(a); };
  for (const auto& [end, number] : cases) {
    SCOPED_TRACE(end);
    auto p = makeToString();
    // Without this guard the empty name would take the error branch of bringEnd.
    if (!end.empty()) bringEnd(*p, end);
    EXPECT_EQ(static_cast<std::uint32_t>(Peer::state(*p)), number);
    // The state must start exactly 8 bytes after the demand, with neither padding nor another
    // member between them.
    EXPECT_EQ(at(&Peer::state(*p)), at(&Peer::demand(*p)) + sizeof(std::uint64_t));
  }
}

TEST(TransformProcessor, EndedTellsWhetherTheProcessorIsStillActive) {
  for (const char* end : {"cancel", "complete", "error"}) {
    SCOPED_TRACE(end);
    const std::string e = end;
    auto p = makeToString();
    EXPECT_FALSE(p->ended());
    bringEnd(*p, e);
    // True after each of the three ends, not just after completion.
    EXPECT_TRUE(p->ended());
  }
}

TEST(TransformProcessor, CompletedBeforeSubscriptionGivesSubscribeThenComplete) {
  auto p = makeToString();
  auto f = p->getFuture();
  p->onComplete();
  // The future is resolved by the end itself and does not wait for a downstream to attach.
  EXPECT_TRUE(f.get());
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  // The late subscriber still gets onSubscribe first, and the remembered end follows before
  // subscribe returns.
  EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "complete"}));
}

TEST(TransformProcessor, FailedBeforeSubscriptionGivesSubscribeThenStoredError) {
  auto p = makeToString();
  auto f = p->getFuture();
  p->onError(std::make_exception_ptr(std::invalid_argument("early")));
  // Taking the error out of the future does not use it up: the processor keeps its own reference
  // for a downstream that comes later.
  EXPECT_THROW(f.get(), std::invalid_argument);
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "error"}));
  EXPECT_THROW(std::rethrow_exception(down->error), std::invalid_argument);
}

TEST(TransformProcessor, ErrorGoesDownstreamAndFailsFuture) {
  auto p = makeToString();
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  auto f = p->getFuture();
  p->onError(std::make_exception_ptr(std::out_of_range("oops")));
  EXPECT_EQ(down->eventsCopy().back(), "error");
  // Once the error has been handed downstream the processor no longer stores it. It is held only
  // while there is no subscriber to receive it.
  EXPECT_EQ(Peer::error(*p), nullptr);
  EXPECT_THROW(f.get(), std::out_of_range);
}

// Mended fault: subscribe on a cancelled processor left the subscriber waiting.
TEST(TransformProcessor, SubscribeOnCancelledProcessorCompletes) {
  auto p = makeToString();
  p->cancel();
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  // A late subscriber to a cancelled stream sees the same two events as one to a completed stream.
  EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "complete"}));
}

TEST(TransformProcessor, SecondSubscribeRefused) {
  auto p = makeToString();
  auto first = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(first);
  auto second = std::make_shared<RecordingSubscriber<std::string>>();
  // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
  try {
    p->subscribe(second);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Only one subscription is supported");
  }
  // The refusal leaves the first subscriber attached, and the second hears nothing, not even
  // onSubscribe.
  EXPECT_EQ(Peer::subscriber(*p), first);
  EXPECT_TRUE(second->eventsCopy().empty());
}

TEST(TransformProcessor, DestroyingActiveProcessorCompletes) {
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  connector::Future<bool> f;
  std::weak_ptr<Subscription> weak;
  {
    // The inner scope holds the only strong reference, so the processor is destroyed at its
    // closing brace while the future and the weak pointer live on to be checked.
    auto p = makeToString();
    p->subscribe(down);
    f = p->getFuture();
    weak = down->subscription;
    EXPECT_FALSE(weak.expired());
  }
  EXPECT_TRUE(f.get());
  EXPECT_EQ(down->eventsCopy().back(), "complete");
  // The subscription goes with the processor, as the recorder holds it only weakly.
  EXPECT_TRUE(weak.expired());
}

// The processor holds the only reference to a callback subscriber, which
// cancels its subscription as it goes: that finds the processor gone.
TEST(TransformProcessor, DownstreamThatCancelsWhileDestroyedIsHarmless) {
  connector::Future<bool> done;
  {
    auto p = makeToString();
    // The returned pointer is dropped at the end of this statement, so the callback subscriber
    // dies during the destruction of p.
    done = subscribe<std::string>(p, [](std::string&&) {})->getFuture();
  }
  EXPECT_TRUE(done.get());
}

TEST(TransformProcessor, TransformExceptionPropagatesAndKeepsDemand) {
  auto p = makeTransform<int, int>([](int&& v) -> int {
    if (v < 0) throw std::domain_error("negative");
    return v * 2;
  });
  auto down = std::make_shared<RecordingSubscriber<int>>();
  p->subscribe(down);
  p->request(2);
  EXPECT_THROW(p->onNext(-1), std::domain_error);
  // The demand is still 2, so an item whose transform throws is not charged against it.
  EXPECT_EQ(Peer::demand(*p), 2u);
  // A throwing transform does not end the stream; the next item, 4, still arrives as 8.
  EXPECT_EQ(Peer::state(*p), StreamState::kActive);
  p->onNext(4);
  EXPECT_EQ(down->items, (std::vector<int>{8}));
}

// Mended fault: onNext with no downstream, or after cancel / completion.
TEST(TransformProcessor, ItemsWithoutDownstreamOrAfterEndAreDropped) {
  int calls = 0;
  // Counting the calls shows whether an item was dropped before or after the transform ran.
  auto p = makeTransform<int, int>([&](int&& v) {
    ++calls;
    return v;
  });
  p->onNext(1);  // no downstream: dropped, no null dereference
  // The item is dropped before the transform, so the transform's side effects do not happen
  // either.
  EXPECT_EQ(calls, 0);
  auto down = std::make_shared<RecordingSubscriber<int>>();
  p->subscribe(down);
  p->onNext(2);  // demand 0: forwarded, demand stays 0 (never wraps)
  EXPECT_EQ(Peer::demand(*p), 0u);
  EXPECT_EQ(down->items, (std::vector<int>{2}));
  p->cancel();
  p->onNext(3);
  EXPECT_EQ(down->items, (std::vector<int>{2}));
  EXPECT_EQ(down->eventsCopy().back(), "complete");

  // A second processor is needed because the first is already cancelled, and an ended processor
  // cannot go on to complete.
  auto q = makeTransform<int, int>([](int&& v) { return v; });
  auto d2 = std::make_shared<RecordingSubscriber<int>>();
  q->subscribe(d2);
  q->onComplete();
  q->onNext(5);
  EXPECT_TRUE(d2->items.empty());
}

// Mended fault: the transform subscription held a raw pointer back. Kept so
// that the asan build catches a use after free; what it can observe is that
// the link back has expired and the downstream hears nothing more.
TEST(TransformProcessor, SubscriptionOutlivingProcessorIsHarmless) {
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  std::shared_ptr<Subscription> held;
  {
    auto p = makeToString();
    p->subscribe(down);
    held = down->sub();  // the downstream keeps a strong reference
  }
  // The cast reaches the link back to the processor, which the plain Subscription interface does
  // not show.
  EXPECT_TRUE(static_cast<Proc::TransformSubscription&>(*held).processor.expired());
  // Both calls find the link expired and do nothing. The "complete" below came from the
  // processor's destruction, not from this cancel.
  held->request(5);
  held->cancel();
  EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "complete"}));
}

TEST(TransformProcessor, ConcurrentDownstreamAndRelease) {
  for (int round = 0; round < 100; ++round) {
    auto down = std::make_shared<RecordingSubscriber<std::string>>();
    auto p = makeToString();
    ManualPublisher<int> up;
    up.subscribe(p);
    p->subscribe(down);
    std::atomic<bool> stop{false};
    std::thread requester([&] {
      while (!stop.load()) {
        // The subscription is locked anew for each request and let go afterwards, so the loop does
        // not keep it alive while it is not calling.
        if (auto s = down->sub()) {
          s->request(1);
        } else {
          break;
        }
      }
    });
    std::thread producer([&] {
      // int(i) makes a temporary, since onNext takes an rvalue reference and would not accept the
      // loop variable itself.
      for (int i = 0; i < 50; ++i) up.subscriber->onNext(int(i));
    });
    producer.join();
    // The publisher's strong reference has to go first, or the reset of p would not be the last
    // release.
    up.subscriber.reset();
    p.reset();  // last reference: processor destroyed while the requester runs
    // Set only after the reset, so that the requester can still be running while the processor is
    // destroyed.
    stop = true;
    requester.join();
    EXPECT_EQ(down->eventsCopy().back(), "complete");
  }
}

TEST(TransformProcessor, ThreadsItemsCancelAndRequest) {
  for (int round = 0; round < 50; ++round) {
    auto p = makeTransform<int, int>([](int&& v) { return v + 1; });
    ManualPublisher<int> up;
    up.subscribe(p);
    std::atomic<int> received{0};
    auto cb = subscribe<int>(p, [&](int&&) { received.fetch_add(1); });
    auto done = cb->getFuture();
    std::thread producer([&] {
      for (int i = 0; i < 200; ++i) up.subscriber->onNext(int(i));
    });
    // The cancel may fall before, between or after the items. The number received is therefore not
    // checked, only how the stream ended.
    std::thread canceller([&] { p->cancel(); });
    producer.join();
    canceller.join();
    EXPECT_TRUE(done.get());  // the cancelled processor ends its downstream normally
    EXPECT_EQ(up.subscription->cancelCount(), 1);
  }
}

TEST(TransformProcessor, RacingSubscribersOnlyOneAttaches) {
  for (int round = 0; round < 100; ++round) {
    auto p = makeToString();
    constexpr int kThreads = 4;
    std::vector<std::shared_ptr<RecordingSubscriber<std::string>>> subs;
    for (int i = 0; i < kThreads; ++i)
      subs.push_back(std::make_shared<RecordingSubscriber<std::string>>());
    std::atomic<int> ready{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // i is captured by value because the loop changes it while the threads are running.
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        // Spins until all four threads have arrived, so that their subscribe calls overlap as much
        // as possible.
        while (ready.load() < kThreads) {
        }
        try {
          p->subscribe(subs[i]);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Only one subscription is supported");
          refused.fetch_add(1);
        }
      });
    }
    for (auto& t : threads) t.join();
    // One of the four threads attaches, so three must be refused.
    EXPECT_EQ(refused.load(), kThreads - 1);
    int attached = 0;
    for (auto& sub : subs) {
      if (sub == Peer::subscriber(*p)) {
        ++attached;
        EXPECT_EQ(sub->eventsCopy(), (std::vector<std::string>{"subscribe"}));
      } else {
        // A refused subscriber must hear nothing at all.
        EXPECT_TRUE(sub->eventsCopy().empty());
      }
    }
    EXPECT_EQ(attached, 1);
  }
}

// Completion, failure and cancellation racing on one processor: exactly one
// of them ends the stream, downstream and in the completion future alike.
// Completion, failure and cancellation of one stream party from three
// threads released together.
template <typename Party>
void raceEnds(Party& party) {
  // Each thread counts itself in and spins until the count is 3, so none begins its end before all
  // have started. The party only needs onComplete, onError and cancel, which both the processor
  // and the callback subscriber have.
  std::atomic<int> ready{0};
  auto start = [&] {
    ready.fetch_add(1);
    while (ready.load() < 3) {
    }
  };
  std::thread a([&] {
    start();
    party.onComplete();
  });
  std::thread b([&] {
    start();
    party.onError(std::make_exception_ptr(std::out_of_range("failed")));
  });
  std::thread c([&] {
    start();
    party.cancel();
  });
  a.join();
  b.join();
  c.join();
}

TEST(TransformProcessor, RacingEndsFinishOnce) {
  for (int round = 0; round < 100; ++round) {
    auto p = makeToString();
    auto down = std::make_shared<RecordingSubscriber<std::string>>();
    p->subscribe(down);
    auto f = p->getFuture();
    raceEnds(*p);
    auto events = down->eventsCopy();
    // ASSERT rather than EXPECT, because events[1] is read below and must exist.
    ASSERT_EQ(events.size(), 2u);
    // The state tells which end won, and the downstream event and the future are then checked
    // against it.
    switch (Peer::state(*p)) {
      case StreamState::kCompleted:
        EXPECT_EQ(events[1], "complete");
        EXPECT_TRUE(f.get());
        break;
      case StreamState::kCancelled:
        // The same event as for completion; the false future is what sets cancellation apart.
        EXPECT_EQ(events[1], "complete");
        EXPECT_FALSE(f.get());
        break;
      case StreamState::kFailed:
        EXPECT_EQ(events[1], "error");
        EXPECT_THROW(f.get(), std::out_of_range);
        break;
      default:
        ADD_FAILURE() << "state " << static_cast<std::uint32_t>(Peer::state(*p));
    }
  }
}

// ---- callback subscriber ------------------------------------------------------

TEST(CallbackSubscriber, RacingEndsFinishOnce) {
  for (int round = 0; round < 100; ++round) {
    auto up = std::make_shared<ManualPublisher<int>>();
    auto s = subscribe<int>(up, [](int&&) {});
    auto f = s->getFuture();
    raceEnds(*s);
    EXPECT_TRUE(s->finished);
    const int cancels = up->subscription->cancelCount();
    // Upstream is cancelled only if the cancel won the race, so the count is 0 or 1.
    EXPECT_LE(cancels, 1);
    try {
      const bool completed = f.get();
      // A future of true goes with 0 cancels, and false with 1. A failure is thrown by get() and
      // ends in the handler below.
      EXPECT_EQ(completed, cancels == 0);
    } catch (const std::out_of_range&) {
      EXPECT_EQ(cancels, 0);
    }
  }
}

TEST(CallbackSubscriber, RequestsUnboundedAndDeliversItems) {
  auto up = std::make_shared<ManualPublisher<int>>();
  std::vector<int> got;
  auto s = subscribe<int>(up, [&](int&& v) { got.push_back(v); });
  // The whole demand is asked for once, on subscribing, so the items that follow need no further
  // requests.
  EXPECT_EQ(up->subscription->requestsCopy(), (std::vector<std::uint64_t>{kAll}));
  auto f = s->getFuture();
  up->subscriber->onNext(1);
  up->subscriber->onNext(2);
  up->subscriber->onComplete();
  up->subscriber->onNext(3);
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  EXPECT_TRUE(f.get());
}

TEST(CallbackSubscriber, NoItemsAfterCancelOrError) {
  auto up = std::make_shared<ManualPublisher<int>>();
  std::vector<int> got;
  auto s = subscribe<int>(up, [&](int&& v) { got.push_back(v); });
  auto f = s->getFuture();
  s->cancel();
  EXPECT_EQ(up->subscription->cancelCount(), 1);
  up->subscriber->onNext(1);
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(f.get());
  // The second cancel finds the subscriber finished and does not reach upstream again.
  s->cancel();
  EXPECT_EQ(up->subscription->cancelCount(), 1);

  // A fresh pair, because the first subscriber has ended. Both callbacks add to the same vector,
  // which must stay empty throughout.
  auto up2 = std::make_shared<ManualPublisher<int>>();
  auto s2 = subscribe<int>(up2, [&](int&& v) { got.push_back(v); });
  auto f2 = s2->getFuture();
  up2->subscriber->onError(std::make_exception_ptr(std::logic_error("e")));
  up2->subscriber->onNext(9);
  EXPECT_TRUE(got.empty());
  EXPECT_THROW(f2.get(), std::logic_error);
}

TEST(CallbackSubscriber, EmptyCallbackRaisesBadFunctionCall) {
  auto up = std::make_shared<ManualPublisher<int>>();
  auto s = subscribe<int>(up, std::function<void(int&&)>());
  // An empty callback is accepted when subscribing and shows itself only when the first item calls
  // it.
  EXPECT_THROW(up->subscriber->onNext(1), std::bad_function_call);
}

TEST(CallbackSubscriber, CallbackExceptionPropagates) {
  auto up = std::make_shared<ManualPublisher<int>>();
  auto s = subscribe<int>(up, [](int&&) { throw std::length_error("cb"); });
  EXPECT_THROW(up->subscriber->onNext(1), std::length_error);
  // The exception goes back to the publisher without ending the stream.
  EXPECT_FALSE(s->finished);
}

// Mended fault: a finished callback subscriber kept a new subscription.
TEST(CallbackSubscriber, FinishedSubscriberCancelsNewSubscription) {
  // Built without a publisher, so that it can finish before it has been given a subscription.
  auto s = std::make_shared<CallbackSubscriber<int>>([](int&&) {});
  s->onComplete();
  auto sub = std::make_shared<RecordingSubscription>();
  s->onSubscribe(sub);
  EXPECT_EQ(sub->cancelCount(), 1);
  EXPECT_TRUE(sub->requestsCopy().empty());
}

TEST(CallbackSubscriber, DestructorCancels) {
  auto up = std::make_shared<ManualPublisher<int>>();
  {
    auto s = subscribe<int>(up, [](int&&) {});
    // Leaves s as the last reference, so the subscriber is destroyed at the end of this scope.
    up->subscriber.reset();
  }
  EXPECT_EQ(up->subscription->cancelCount(), 1);
}

TEST(CallbackSubscriber, ThroughTransformEndToEnd) {
  auto p = makeTransform<int, int>([](int&& v) { return v * 10; });
  ManualPublisher<int> up;
  up.subscribe(p);
  std::vector<int> got;
  auto s = subscribe<int>(p, [&](int&& v) { got.push_back(v); });
  // Upstream was connected first and was told 0, so the unbounded demand is the last request and
  // not the only one.
  EXPECT_EQ(up.subscription->requestsCopy().back(), kAll);
  auto f = s->getFuture();
  up.subscriber->onNext(1);
  up.subscriber->onNext(2);
  // The completion passes through the processor to the callback subscriber, whose own future then
  // gives true.
  up.subscriber->onComplete();
  EXPECT_EQ(got, (std::vector<int>{10, 20}));
  EXPECT_TRUE(f.get());
}

// ---- cancellers ---------------------------------------------------------------

TEST(Cancellers, LastReleaseOfTypedCancellerCancelsUpstream) {
  auto up = std::make_shared<ManualPublisher<int>>();
  auto s = subscribe<int>(up, [](int&&) {});
  auto f = s->getFuture();
  std::shared_ptr<Canceller> c = makeCanceller(s);
  std::shared_ptr<Canceller> c2 = c;
  s.reset();
  c.reset();
  EXPECT_EQ(up->subscription->cancelCount(), 0);
  // The publisher still holds the subscriber, so the cancel comes from the canceller's last
  // release and not from the subscriber's destructor.
  c2.reset();
  EXPECT_EQ(up->subscription->cancelCount(), 1);
  EXPECT_FALSE(f.get());
}

TEST(Cancellers, TypedCancellerCancelExplicitly) {
  auto up = std::make_shared<ManualPublisher<int>>();
  auto s = subscribe<int>(up, [](int&&) {});
  auto c = makeCanceller(s);
  c->cancel();
  // Checked while c is still held, so the count comes from the explicit call and not from its
  // release.
  EXPECT_EQ(up->subscription->cancelCount(), 1);
  EXPECT_TRUE(s->finished);
}

TEST(Cancellers, WeakCancellerCancelsLiveProcessor) {
  auto p = makeToString();
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  auto f = p->getFuture();
  auto c = makeWeakCanceller(p);
  EXPECT_EQ(p.use_count(), 1);  // does not own it
  // Releasing the canceller cancels the processor even though p keeps it alive.
  c.reset();
  EXPECT_EQ(Peer::state(*p), StreamState::kCancelled);
  EXPECT_FALSE(f.get());
  EXPECT_EQ(down->eventsCopy().back(), "complete");
}

// Kept so that the asan build catches a use after free; what it can observe
// is that the canceller's reference has expired and the downstream, ended by
// the processor's destruction, hears nothing more.
TEST(Cancellers, WeakCancellerToGoneProcessorDoesNothing) {
  auto p = makeToString();
  auto down = std::make_shared<RecordingSubscriber<std::string>>();
  p->subscribe(down);
  auto c = makeWeakCanceller(p);
  p.reset();
  EXPECT_TRUE(static_cast<WeakTypedCanceller<Proc>&>(*c).target.expired());
  // The explicit cancel and the release that follows both find the target gone.
  c->cancel();
  c.reset();
  EXPECT_EQ(down->eventsCopy(), (std::vector<std::string>{"subscribe", "complete"}));
}

}  // namespace
