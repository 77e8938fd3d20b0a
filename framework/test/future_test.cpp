// Futures, promises and continuations.

#include "connector/future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/message.h"
#include "state_test_peer.h"

namespace {

using connector::Future;
using connector::Promise;
using connector::detail::FutureStatus;
using connector::detail::SharedFutureState;
using Peer = connector::detail::StateTestPeer;

// Pins down the behaviour and field layout of Future, Promise and the SharedFutureState between
// them. A promise gives out one future; setValue, setException or the promise's destruction
// resolves the state, and the result goes either to one get or to one continuation attached with
// then, whose return value or exception fills the chained future. Peer opens the state's private
// fields, to check numbers that other libraries read and to set statuses directly. Error texts are
// compared letter by letter, spelling included, so changing one in the library breaks these tests.
struct TextMessage : connector::Message {
  explicit TextMessage(std::string t) : text(std::move(t)) {}
  std::string text;
};

// Turns the outcome of a call into a string, so one comparison checks both that it threw and with
// which text. Only runtime_error and its subclasses yield their text; a logic_error such as
// invalid_argument comes back as "<other exception>", which is why failures of those types are
// checked with EXPECT_THROW instead.
template <typename F>
std::string errorText(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  } catch (...) {
    return "<other exception>";
  }
  return "<no exception>";
}

// ---- layout --------------------------------------------------------------

TEST(FutureLayout, FieldOrderOfTheState) {
  using S = SharedFutureState<int>;
  static_assert(std::is_same_v<std::underlying_type_t<FutureStatus>, std::int32_t>);
  // The result hangs off an untyped pointer and is not stored inline, so the size of T does not
  // move the fields behind it.
  static_assert(std::is_same_v<decltype(Peer::result(std::declval<S&>())), void*&>);
  auto s = std::make_shared<S>();
  // Converting to integers lets addresses of members with different types be compared and offset
  // in bytes.
  auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  // For the first fields only the order is checked, as the sizes of the mutex and the condition
  // variable depend on the platform; from the status on the distances are exact.
  EXPECT_LT(at(&Peer::mutex(*s)), at(&Peer::condition(*s)));
  EXPECT_LT(at(&Peer::condition(*s)), at(&Peer::result(*s)));
  EXPECT_LT(at(&Peer::result(*s)), at(&Peer::continuation(*s)));
  // The status is the 32-bit field right after the continuation, and the two
  // flags follow it byte by byte.
  EXPECT_EQ(at(&Peer::status(*s)), at(&Peer::continuation(*s)) + sizeof(void*));
  // With 8-byte pointers and the continuation at offset c, the status is at c + 8, futureRetrieved
  // at c + 12 and valueRetrieved at c + 13.
  EXPECT_EQ(at(&Peer::futureRetrieved(*s)), at(&Peer::status(*s)) + sizeof(std::int32_t));
  EXPECT_EQ(at(&Peer::valueRetrieved(*s)), at(&Peer::futureRetrieved(*s)) + 1);
  EXPECT_EQ(Peer::status(*s), FutureStatus::kPending);
  EXPECT_EQ(Peer::result(*s), nullptr);
  EXPECT_EQ(Peer::continuation(*s), nullptr);
  EXPECT_FALSE(Peer::futureRetrieved(*s));
  EXPECT_FALSE(Peer::valueRetrieved(*s));
}

// Other libraries' copies of the templates read the status as a number: each
// resolution must leave the number they expect.
TEST(FutureLayout, ResolutionsWriteTheSharedStatusNumbers) {
  auto number = [](SharedFutureState<int>& s) {
    return static_cast<std::int32_t>(Peer::status(s));
  };
  Promise<int> pending;
  Promise<int> resolved;
  resolved.setValue(1);
  Promise<int> failed;
  failed.setException(std::make_exception_ptr(std::logic_error("x")));
  auto broken = std::make_unique<Promise<int>>();
  // This second handle keeps the state alive once the promise is gone, so the status its
  // destructor left can still be read.
  std::shared_ptr<SharedFutureState<int>> brokenState = broken->state;
  broken.reset();
  EXPECT_EQ(number(*pending.state), 0);
  EXPECT_EQ(number(*resolved.state), 1);
  EXPECT_EQ(number(*failed.state), 2);
  // A broken promise ends with the same number as setException; only the stored exception tells
  // the two apart.
  EXPECT_EQ(number(*brokenState), 2);
}

// ---- every error text ----------------------------------------------------

TEST(FutureErrors, TableOfTexts) {
  // get / then on a future that is not valid.
  {
    Future<int> f;
    EXPECT_EQ(errorText([&] { f.get(); }), "Future state isn't valid!");
    EXPECT_EQ(errorText([&] { f.then([](Future<int>& x) { return x.get(); }); }),
              "Future state isn't valid!");
    // A future built on an empty state pointer is not rejected by the constructor; it starts out
    // invalid and fails on first use.
    Future<int> null(std::shared_ptr<SharedFutureState<int>>{});
    EXPECT_FALSE(null.valid.load());
    EXPECT_EQ(errorText([&] { null.get(); }), "Future state isn't valid!");
  }
  {
    auto a = connector::makeReadyFuture<int>(1);
    // The move leaves a invalid and gives its state to b, which can still read the value.
    Future<int> b(std::move(a));
    EXPECT_EQ(errorText([&] { a.get(); }), "Future state isn't valid!");
    EXPECT_EQ(b.get(), 1);
  }
  // second get; get after a continuation.
  {
    auto f = connector::makeReadyFuture<int>(7);
    EXPECT_EQ(f.get(), 7);
    EXPECT_EQ(errorText([&] { f.get(); }),
              "Future already returned it's value or has an associated continuation.");
  }
  {
    Promise<int> p;
    auto f = p.getFuture();
    // then makes f itself invalid but leaves f.state set, which is what lets the block go on to
    // test the state directly.
    auto g = f.then([](Future<int>& x) { return x.get(); });
    // The state itself (reached through a second handle) has a continuation.
    auto state = f.state;
    EXPECT_EQ(errorText([&] { state->get(); }),
              "Future already returned it's value or has an associated continuation.");
    // Same condition as for get just above, but the text of then has an extra "has"; the two must
    // not be merged.
    EXPECT_EQ(errorText([&] { state->then([](Future<int>& x) { return x.get(); }); }),
              "Future already has returned it's value or has an associated continuation.");
    // The rejected get and then must not have disturbed the continuation attached first: it still
    // runs and passes 3 on to g.
    p.setValue(3);
    EXPECT_EQ(g.get(), 3);
  }
  // then after get has started to take the value.
  {
    auto f = connector::makeReadyFuture<int>(7);
    // Unlike then, get leaves f valid, so the then below gets as far as the state and fails there
    // because the value has been read.
    f.get();
    EXPECT_EQ(errorText([&] { f.then([](Future<int>& x) { return x.get(); }); }),
              "Future already has returned it's value or has an associated continuation.");
  }
  // cancelled, invalid status.
  {
    auto s = std::make_shared<SharedFutureState<int>>();
    // Written without the lock, which is fine here because no other thread knows the state yet.
    Peer::status(*s) = FutureStatus::kCancelled;
    auto f = s->getFuture();
    EXPECT_EQ(errorText([&] { f.get(); }), "Future has been cancelled.");
  }
  {
    auto s = std::make_shared<SharedFutureState<int>>();
    // A number that matches no handled status, to reach the branch of get that rejects it.
    Peer::status(*s) = static_cast<FutureStatus>(17);
    auto f = s->getFuture();
    EXPECT_EQ(errorText([&] { f.get(); }), "Invalid Future state reached.");
  }
  // second getFuture of a promise or state.
  {
    Promise<int> p;
    auto f = p.getFuture();
    EXPECT_EQ(errorText([&] { p.getFuture(); }), "Promise already returned a future.");
    // The limit of one future is kept in the state, so going past the promise does not get round
    // it.
    EXPECT_EQ(errorText([&] { p.state->getFuture(); }), "Promise already returned a future.");
  }
  // setValue / setException on a resolved state.
  {
    Promise<int> p;
    auto f = p.getFuture();
    p.setValue(1);
    EXPECT_EQ(errorText([&] { p.setValue(2); }), "Promise already resolved.");
    EXPECT_EQ(errorText([&] { p.setException(std::make_exception_ptr(std::logic_error("x"))); }),
              "Promise already resolved.");
    // The two refused calls left the first value in place.
    EXPECT_EQ(f.get(), 1);
  }
  {
    Promise<int> p;
    p.setException(std::make_exception_ptr(std::logic_error("x")));
    EXPECT_EQ(errorText([&] { p.setValue(2); }), "Promise already resolved.");
  }
  // promise whose valid is false.
  {
    Promise<int> p;
    Promise<int> q(std::move(p));
    EXPECT_EQ(errorText([&] { p.getFuture(); }), "Promise state isn't valid!");
    EXPECT_EQ(errorText([&] { p.setValue(1); }), "Promise state isn't valid!");
    // The validity check comes before any use of the argument, so even a null exception_ptr gives
    // the text about the promise.
    EXPECT_EQ(errorText([&] { p.setException(std::exception_ptr()); }),
              "Promise state isn't valid!");
  }
  // promise destroyed while pending.
  {
    Future<int> f;
    {
      Promise<int> p;
      // f outlives the promise, whose destructor at the end of this scope resolves the state with
      // a failure.
      f = p.getFuture();
    }
    EXPECT_EQ(errorText([&] { f.get(); }), "Promise destroyed before it provided a value.");
  }
  // A get that ended with the stored exception still counts as the one read.
  {
    auto f = connector::makeFailedFuture(std::runtime_error("first read"));
    EXPECT_EQ(errorText([&] { f.get(); }), "first read");
    EXPECT_EQ(errorText([&] { f.get(); }),
              "Future already returned it's value or has an associated continuation.");
    EXPECT_EQ(errorText([&] {
                f.then([](Future<std::unique_ptr<connector::Message>>& x) { return x.get(); });
              }),
              "Future already has returned it's value or has an associated continuation.");
  }
  {
    auto s = std::make_shared<SharedFutureState<int>>();
    Peer::status(*s) = FutureStatus::kCancelled;
    auto f = s->getFuture();
    EXPECT_EQ(errorText([&] { f.get(); }), "Future has been cancelled.");
    // The read is claimed before the status is examined, so the second get complains about the
    // earlier read and no longer about the cancellation.
    EXPECT_EQ(errorText([&] { f.get(); }),
              "Future already returned it's value or has an associated continuation.");
  }
}

// ---- ready, failed and exceptional futures ---------------------------------

TEST(ReadyFutures, ValueAndSecondGet) {
  auto f = connector::makeReadyFuture<std::unique_ptr<connector::Message>>(
      std::make_unique<TextMessage>("hi"));
  auto m = f.get();
  // Fatal on failure, because the static_cast in the next check is only valid for a TextMessage.
  ASSERT_NE(dynamic_cast<TextMessage*>(m.get()), nullptr);
  EXPECT_EQ(static_cast<TextMessage&>(*m).text, "hi");
  EXPECT_EQ(errorText([&] { f.get(); }),
            "Future already returned it's value or has an associated continuation.");

  auto b = connector::makeReadyFuture<bool>(true);
  EXPECT_TRUE(b.get());
  auto d = connector::makeReadyFuture<connector::common::DataBuffer>(
      connector::common::DataBuffer(std::string("xy")));
  EXPECT_EQ(d.get().toString(), "xy");
}

TEST(FailedFutures, RethrowTheOriginalType) {
  auto e1 =
      connector::makeExceptionalFuture<std::invalid_argument>(std::invalid_argument("bad arg"));
  // The inner handler checks the text and rethrows, so that EXPECT_THROW can then check the type
  // of the same exception.
  EXPECT_THROW(
      {
        try {
          e1.get();
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "bad arg");
          throw;
        }
      },
      std::invalid_argument);

  auto e2 = connector::makeFailedFuture(std::runtime_error("boom"));
  // Without an explicit type argument, makeFailedFuture yields a future of a message pointer.
  static_assert(std::is_same_v<decltype(e2), Future<std::unique_ptr<connector::Message>>>);
  EXPECT_EQ(errorText([&] { e2.get(); }), "boom");

  // makeFailedFuture<T> stores the exception_ptr object; get unwraps it.
  auto e3 =
      connector::makeFailedFuture<bool>(std::make_exception_ptr(std::invalid_argument("inner")));
  {
    auto state = e3.state;
    // Copies the stored pointer and leaves the state's own one in place, so e3.get below still has
    // something to throw.
    std::exception_ptr stored = *static_cast<std::exception_ptr*>(Peer::result(*state));
    bool isPointerObject = false;
    try {
      // Two layers are expected: the stored exception_ptr refers to a thrown object that is itself
      // an exception_ptr, and that one refers to the invalid_argument. With a single layer the
      // catch-all would run and the flag would stay false.
      std::rethrow_exception(stored);
    } catch (const std::exception_ptr&) {
      isPointerObject = true;
    } catch (...) {
    }
    EXPECT_TRUE(isPointerObject);
  }
  // get has to take off both layers; otherwise the caller would have to catch an exception_ptr
  // instead of the invalid_argument.
  EXPECT_THROW(
      {
        try {
          e3.get();
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "inner");
          throw;
        }
      },
      std::invalid_argument);

  auto e4 = connector::makeFailedFuture<connector::common::DataBuffer>(
      std::make_exception_ptr(std::runtime_error("db")));
  EXPECT_EQ(errorText([&] { e4.get(); }), "db");
}

TEST(Promises, DestroyedAfterValueKeepsValue) {
  Future<std::string> f;
  {
    Promise<std::string> p;
    f = p.getFuture();
    // Once the state is resolved, the promise's destructor must not replace the value with the
    // broken-promise failure.
    p.setValue("kept");
  }
  EXPECT_EQ(f.get(), "kept");
}

TEST(Promises, SetValueTwiceKeepsFirst) {
  Promise<std::string> p;
  auto f = p.getFuture();
  p.setValue("first");
  std::string second = "second";
  EXPECT_THROW(p.setValue(std::move(second)), std::runtime_error);
  EXPECT_EQ(f.get(), "first");
}

TEST(Promises, BrokenPromiseRunsContinuationWithFailure) {
  std::string seen;
  Future<int> chained;
  {
    Promise<int> p;
    auto f = p.getFuture();
    // Runs inside the promise's destructor at the end of this scope, so seen and chained have to
    // be declared outside it.
    chained = f.then([&](Future<int>& x) {
      try {
        return x.get();
      } catch (const std::runtime_error& e) {
        seen = e.what();
        // Rethrowing passes the same failure on to chained; returning a number here would turn it
        // into a success.
        throw;
      }
    });
  }
  EXPECT_EQ(seen, "Promise destroyed before it provided a value.");
  EXPECT_EQ(errorText([&] { chained.get(); }), "Promise destroyed before it provided a value.");
}

// Mended fault: complete used to clear futureRetrieved.
TEST(Promises, AtMostOneFuturePerStateEvenAfterContinuation) {
  Promise<int> p;
  auto f = p.getFuture();
  int inContinuation = 0;
  std::string secondRead;
  auto g = f.then([&](Future<int>& x) {
    inContinuation = x.get();
    // x reads the same state as the original future, so the one permitted get is already used up,
    // even inside the continuation.
    secondRead = errorText([&] { x.get(); });
    // 41 was read, so the chained future gets 42.
    return inContinuation + 1;
  });
  p.setValue(41);
  EXPECT_EQ(inContinuation, 41);
  EXPECT_EQ(secondRead, "Future already returned it's value or has an associated continuation.");
  EXPECT_EQ(g.get(), 42);
  EXPECT_EQ(errorText([&] { p.getFuture(); }), "Promise already returned a future.");
  // Accepts a promise that has let go of its state; if it still holds one, the flag must have
  // stayed set through the completion.
  EXPECT_TRUE(p.state == nullptr || Peer::futureRetrieved(*p.state));
}

// ---- continuations ---------------------------------------------------------

TEST(Continuations, ReadyFutureRunsOnAttachingThreadBeforeThenReturns) {
  auto f = connector::makeReadyFuture<int>(5);
  std::thread::id ran;
  bool returned = false;
  auto g = f.then([&](Future<int>& x) {
    ran = std::this_thread::get_id();
    // returned is set only after then is back, so finding it false shows that the callable runs
    // within the call.
    EXPECT_FALSE(returned);
    return x.get() * 2;
  });
  returned = true;
  EXPECT_EQ(ran, std::this_thread::get_id());
  EXPECT_EQ(g.get(), 10);
  // Attaching a continuation uses up the future object itself, hence the validity text and not the
  // one about an associated continuation.
  EXPECT_EQ(errorText([&] { f.then([](Future<int>& x) { return x.get(); }); }),
            "Future state isn't valid!");
  EXPECT_EQ(errorText([&] { f.get(); }), "Future state isn't valid!");
}

TEST(Continuations, PendingFutureRunsOnResolvingThread) {
  Promise<int> p;
  auto f = p.getFuture();
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  auto g = f.then([&](Future<int>& x) {
    ranOn = std::this_thread::get_id();
    ran = true;
    return x.get() + 1;
  });
  // Nothing has resolved the promise yet, so the callable must still be waiting.
  EXPECT_FALSE(ran.load());
  std::thread::id producer;
  std::thread t([&] {
    producer = std::this_thread::get_id();
    p.setValue(1);
    // The continuation has run inside setValue.
    EXPECT_TRUE(ran.load());
  });
  // Besides ending the thread, the join makes the plain ids ranOn and producer readable here.
  t.join();
  EXPECT_EQ(ranOn, producer);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(g.get(), 2);
}

TEST(Continuations, ThrowingCallableFailsChainedFuture) {
  auto f = connector::makeReadyFuture<int>(1);
  // The return type has to be spelled out: the body only throws, so it would be deduced as void
  // and g would not be a future of int.
  auto g = f.then([](Future<int>&) -> int { throw std::invalid_argument("from callable"); });
  EXPECT_THROW(
      {
        try {
          g.get();
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "from callable");
          throw;
        }
      },
      std::invalid_argument);
}

TEST(Continuations, FailurePassesThroughGet) {
  Promise<std::unique_ptr<connector::Message>> p;
  auto f = p.getFuture();
  // get rethrows the stored failure inside the callable, and the exception leaving the callable
  // fails g with its type unchanged.
  auto g = f.then([](Future<std::unique_ptr<connector::Message>>& x) { return x.get(); });
  p.setException(std::make_exception_ptr(std::out_of_range("oor")));
  EXPECT_THROW(g.get(), std::out_of_range);
}

TEST(Continuations, ChainOfHundred) {
  Promise<int> p;
  Future<int> f = p.getFuture();
  for (int i = 0; i < 100; ++i) {
    // Each round uses up the old future and overwrites it with the chained one, so the states in
    // between have no future naming them and depend on the chain itself to stay alive.
    f = f.then([](Future<int>& x) { return x.get() + 1; });
  }
  // This one call sets off the whole chain: 0 goes in and each of the 100 links adds 1.
  p.setValue(0);
  EXPECT_EQ(f.get(), 100);
}

TEST(Continuations, ContinuationMayResolveOtherStates) {
  Promise<int> p;
  Promise<int> q;
  auto qf = q.getFuture();
  auto f = p.getFuture();
  auto g = f.then([&](Future<int>& x) {
    int v = x.get();
    // Completes an unrelated state while p's completion is still under way; 2 gives 6 in q and is
    // passed on as 2 to g.
    q.setValue(v * 3);
    return v;
  });
  p.setValue(2);
  EXPECT_EQ(qf.get(), 6);
  EXPECT_EQ(g.get(), 2);
}

// ---- threads ---------------------------------------------------------------

TEST(FutureThreads, BlockedReaderReleasedByAnotherThread) {
  for (int round = 0; round < 50; ++round) {
    Promise<std::string> p;
    auto f = p.getFuture();
    // The producer watches the state through its own handle, so it never touches f while the main
    // thread is inside f.get.
    auto state = f.state;
    std::thread producer([&] {
      // Resolve only once the reader is inside get (it has claimed the
      // value and found nothing there yet).
      for (;;) {
        {
          // The flags are guarded by the state's mutex. The reader gives the mutex up while it
          // waits, so this loop can get in.
          std::lock_guard<std::mutex> lock(Peer::mutex(*state));
          if (Peer::valueRetrieved(*state)) {
            EXPECT_EQ(Peer::status(*state), FutureStatus::kPending);
            break;
          }
        }
        std::this_thread::yield();
      }
      // Gives the reader time to settle into its wait, so that setValue has to wake it.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      p.setValue("from producer");
    });
    EXPECT_EQ(f.get(), "from producer");
    producer.join();
  }
}

TEST(FutureThreads, BlockedReaderReleasedByException) {
  Promise<int> p;
  auto f = p.getFuture();
  std::thread producer([&] {
    // Makes it likely that the reader is already blocked; the result is the same if it is not,
    // since get rethrows either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.setException(std::make_exception_ptr(std::invalid_argument("late")));
  });
  EXPECT_THROW(f.get(), std::invalid_argument);
  producer.join();
}

TEST(FutureThreads, RacingThenExactlyOneProceeds) {
  for (int round = 0; round < 200; ++round) {
    Promise<int> p;
    auto f = p.getFuture();
    std::atomic<int> proceeded{0};
    std::atomic<int> invalid{0};
    std::atomic<int> go{0};
    // Sized up front so that each thread writes only its own element, which needs no lock and
    // cannot trigger a reallocation.
    std::vector<Future<int>> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, i] {
        go.fetch_add(1);
        // Holds every thread until all 4 have arrived, so that the calls to then really compete.
        while (go.load() < 4) {
        }
        try {
          // All four threads call then on the same future object. Exactly one may claim it,
          // whichever comes first.
          results[i] = f.then([](Future<int>& x) { return x.get(); });
          proceeded.fetch_add(1);
        } catch (const std::runtime_error& e) {
          // Losers must be turned away at the future's own valid flag, before they reach the
          // state, so the text about an associated continuation would be wrong here.
          EXPECT_STREQ(e.what(), "Future state isn't valid!");
          invalid.fetch_add(1);
        }
      });
    }
    for (auto& t : threads) {
      t.join();
    }
    EXPECT_EQ(proceeded.load(), 1);
    EXPECT_EQ(invalid.load(), 3);
    p.setValue(int(round));
    int got = 0;
    for (auto& r : results) {
      // Which slot holds the winner's future varies from round to round; the others are still
      // default-constructed and invalid.
      if (r.valid.load()) {
        EXPECT_EQ(r.get(), round);
        ++got;
      }
    }
    EXPECT_EQ(got, 1);
  }
}

TEST(FutureThreads, ThenRacingWithSetValueRunsOnce) {
  for (int round = 0; round < 200; ++round) {
    Promise<int> p;
    auto f = p.getFuture();
    std::atomic<int> runs{0};
    Future<int> g;
    std::thread a([&] {
      // The assignment to g happens on this thread, so g may be read only after the join.
      g = f.then([&](Future<int>& x) {
        runs.fetch_add(1);
        return x.get();
      });
    });
    // Either order is allowed: if the value comes first, the callable runs on thread a inside
    // then, otherwise on thread b inside setValue. It must run once in both cases.
    std::thread b([&] { p.setValue(int(round)); });
    a.join();
    b.join();
    EXPECT_EQ(g.get(), round);
    EXPECT_EQ(runs.load(), 1);
  }
}

TEST(FutureThreads, PromiseDestroyedOnAnotherThreadWakesReader) {
  // Held by pointer so that the other thread can destroy it at a chosen moment while this one
  // waits in get.
  auto p = std::make_unique<Promise<int>>();
  auto f = p->getFuture();
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    p.reset();
  });
  EXPECT_EQ(errorText([&] { f.get(); }), "Promise destroyed before it provided a value.");
  t.join();
}

// ---- status 3 --------------------------------------------------------------

TEST(CancelledState, GetSetValueAndContinuation) {
  auto s = std::make_shared<SharedFutureState<std::unique_ptr<connector::Message>>>();
  auto f = s->getFuture();
  bool ran = false;
  auto chained = f.then([&](Future<std::unique_ptr<connector::Message>>& x) {
    ran = true;
    return x.get();
  });
  {
    std::lock_guard<std::mutex> lock(Peer::mutex(*s));
    // Changed under the lock after the continuation was attached, so the calls below meet a
    // cancelled state that still has one.
    Peer::status(*s) = FutureStatus::kCancelled;
  }
  auto message = std::unique_ptr<connector::Message>(new TextMessage("keep"));
  // Returns quietly, unlike on a resolved state, where it throws "Promise already resolved."
  s->setValue(std::move(message));
  ASSERT_NE(message, nullptr) << "setValue on a cancelled state leaves its argument untouched";
  EXPECT_EQ(static_cast<TextMessage&>(*message).text, "keep");
  s->setException(std::make_exception_ptr(std::runtime_error("ignored")));
  EXPECT_FALSE(ran);
  // The continuation is neither run nor released by the two ignored calls.
  EXPECT_NE(Peer::continuation(*s), nullptr);
  EXPECT_EQ(Peer::result(*s), nullptr);
  // The chained future stays pending.
  EXPECT_EQ(Peer::status(*chained.state), FutureStatus::kPending);

  auto s2 = std::make_shared<SharedFutureState<int>>();
  Peer::status(*s2) = FutureStatus::kCancelled;
  auto f2 = s2->getFuture();
  EXPECT_EQ(errorText([&] { f2.get(); }), "Future has been cancelled.");
  // A pending then on a cancelled state: the continuation stays attached.
  auto s3 = std::make_shared<SharedFutureState<int>>();
  Peer::status(*s3) = FutureStatus::kCancelled;
  auto f3 = s3->getFuture();
  bool ran3 = false;
  // then accepts a cancelled state and attaches to it, but does not treat it as ready, so nothing
  // runs.
  auto g3 = f3.then([&](Future<int>& x) {
    ran3 = true;
    return x.get();
  });
  EXPECT_FALSE(ran3);
  EXPECT_NE(Peer::continuation(*s3), nullptr);
}

// A reply that nobody reads belongs to the state. Dropping the last handle has to destroy it as
// the type it was stored as, although the field is an untyped pointer.
TEST(StateDestruction, UnreadReplyIsDeleted) {
  struct Counted : connector::Message {
    explicit Counted(int* c) : counter(c) {}
    ~Counted() override { ++*counter; }
    int* counter;
  };
  int destroyed = 0;
  {
    auto f = connector::makeReadyFuture<std::unique_ptr<connector::Message>>(
        std::make_unique<Counted>(&destroyed));
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace

namespace {

// The mutex is not held while a continuation runs.
TEST(Continuations, RunWithoutTheStateLock) {
  connector::Promise<int> p;
  auto f = p.getFuture();
  // Kept apart from f, as the callable needs a way to reach the mutex after f has been used up by
  // then.
  auto state = f.state;
  bool couldLock = false;
  auto g = f.then([&](connector::Future<int>& x) {
    couldLock = Peer::mutex(*state).try_lock();
    // Given back at once, because the get that follows needs the same mutex.
    if (couldLock) Peer::mutex(*state).unlock();
    return x.get();
  });
  p.setValue(9);
  EXPECT_TRUE(couldLock);
  EXPECT_EQ(g.get(), 9);
}

}  // namespace

namespace {

// Tells, when the last copy of a continuation's callable goes, whether the
// state that ran it still exists.
class StateProbe {
 public:
  // Takes a weak reference, as a shared one would itself keep the state alive and make the probe
  // report true regardless.
  StateProbe(std::weak_ptr<SharedFutureState<int>> state, bool* alive)
      : state_(std::move(state)), alive_(alive) {}
  // Writes through alive, so the bool must outlive the last copy of the callable.
  ~StateProbe() { *alive_ = !state_.expired(); }

 private:
  std::weak_ptr<SharedFutureState<int>> state_;
  bool* alive_;
};

// A continuation may let go of the last other holder of the state it runs
// on: the promise that is resolving it, or the future it was attached to.
// The state must still exist for the rest of the completion (the wake-up
// after the continuation used to signal a destroyed condition variable).
TEST(Continuations, MayReleaseTheLastHolderOfTheirState) {
  bool alive = false;
  auto promise = std::make_unique<Promise<int>>();
  Future<int> chained;
  {
    auto f = promise->getFuture();
    // Shared so that copies of the callable do not each write a result; the destructor runs once,
    // with the last copy. This local handle goes at the end of the scope, which leaves the
    // callable as the only holder.
    auto probe = std::make_shared<StateProbe>(f.state, &alive);
    chained = f.then([&promise, probe](Future<int>& x) {
      // Destroys the promise while its own setValue is still on the call stack, so from here on
      // setValue may not rely on the promise's members.
      promise.reset();
      return x.get() + 1;
    });
  }
  promise->setValue(1);
  EXPECT_EQ(promise, nullptr);
  // alive started as false, so true means both that the callable was released before setValue
  // returned and that the state was still there at that moment.
  EXPECT_TRUE(alive);
  EXPECT_EQ(chained.get(), 2);

  // Attached to a state that is already resolved, through the same
  // completion path.
  auto holder = std::make_unique<Future<int>>(connector::makeReadyFuture<int>(3));
  // The callable destroys the very future whose then is running, so then must not touch that
  // object once the callable has run. 3 doubled gives 6.
  Future<int> again = holder->then([&holder](Future<int>& x) {
    holder.reset();
    return x.get() * 2;
  });
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(again.get(), 6);
}

}  // namespace
