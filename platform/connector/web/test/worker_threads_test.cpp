// The web server's worker pool when the system gives it no more threads, and
// when its threads are slow to end.

#include "worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace connector::http::detail {
namespace {

using namespace std::chrono_literals;

// Starts the pool's threads, refusing (as the system does when it has none
// to give) every start past the first `allowed` and while `refusing` is set.
// Each thread, once its body has returned, waits for `mayEnd` before it ends,
// as a thread's exit can take a while.
class TestStarter {
 public:
  explicit TestStarter(int allowed = std::numeric_limits<int>::max()) : allowed_(allowed) {}

  WorkerThreads::ThreadStarter starter() {
    return [this](std::function<void()> body) {
      if (refusing || started >= allowed_) {
        ++refused;
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
      }
      ++started;
      return std::thread([this, body = std::move(body)] {
        body();
        ++ended;
        mayEnd_.wait();
      });
    };
  }

  void holdEnds() { mayEnd_ = letGo_.get_future().share(); }
  void letEnd() { letGo_.set_value(); }

  std::atomic<bool> refusing{false};
  std::atomic<int> refused{0};
  std::atomic<int> started{0};
  std::atomic<int> ended{0};

 private:
  const int allowed_;
  std::promise<void> letGo_;
  std::shared_future<void> mayEnd_ = [] {
    std::promise<void> ready;
    ready.set_value();
    return ready.get_future().share();
  }();
};

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerThreadsTest, ThreadThatCannotStartEndsTheStartedOnesAndThrows) {
  TestStarter threads(1);
  EXPECT_THROW(WorkerThreads(3, 3, 20ms, 5000ms, threads.starter()), std::system_error);
  EXPECT_EQ(threads.started.load(), 1);
  EXPECT_EQ(threads.ended.load(), 1);
}

TEST(WorkerThreadsTest, TaskWaitsForTheWorkersThatRunWhileNoFurtherOneStarts) {
  struct Case {
    const char* name;
    bool startsAgain;  // before the blocking task ends
  };
  for (const Case c :
       {Case{"refused until the block ends", false}, Case{"refused, then started again", true}}) {
    TestStarter threads;
    WorkerThreads pool(1, 3, 2ms, 5000ms, threads.starter());
    threads.refusing = true;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> blockEnded{false};
    std::promise<bool> second;
    pool.post([&] {
      released.wait();
      blockEnded = true;
    });
    pool.post([&] { second.set_value(blockEnded.load()); });
    // The watcher finds the worker held and tries, in vain, for another.
    ASSERT_TRUE(eventually([&] { return threads.refused >= 3; })) << c.name;
    std::future<bool> secondRan = second.get_future();
    EXPECT_EQ(secondRan.wait_for(0s), std::future_status::timeout) << c.name;
    if (c.startsAgain) {
      threads.refusing = false;
      ASSERT_EQ(secondRan.wait_for(10s), std::future_status::ready) << c.name;
      EXPECT_FALSE(secondRan.get()) << c.name;
      release.set_value();
    } else {
      release.set_value();
      ASSERT_EQ(secondRan.wait_for(10s), std::future_status::ready) << c.name;
      EXPECT_TRUE(secondRan.get()) << c.name;
    }
    pool.stop();
  }
}

TEST(WorkerThreadsTest, PostGoesOnWhileAWorkerThatEndedIsJoined) {
  TestStarter threads;
  threads.holdEnds();
  WorkerThreads pool(1, 2, 2ms, 60000ms, threads.starter());
  std::promise<void> release;
  std::promise<void> second;
  pool.post([released = release.get_future().share()] { released.wait(); });
  pool.post([&] { second.set_value(); });
  // The second ran on a further worker.
  ASSERT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
  release.set_value();
  // Woken by tasks, the workers find one of them not needed. Every post is
  // made on a thread of its own, so that one held up holds no more than it.
  auto waking = std::async(std::launch::async, [&] {
    while (threads.ended == 0) {
      pool.post([] {});
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(eventually([&] { return threads.ended == 1; }));
  // Time for the watcher to come to the ended thread, which does not finish
  // until let go.
  std::this_thread::sleep_for(50ms);
  std::promise<void> third;
  std::future<void> thirdRan = third.get_future();
  auto posted = std::async(std::launch::async, [&] { pool.post([&] { third.set_value(); }); });
  EXPECT_EQ(thirdRan.wait_for(5s), std::future_status::ready);
  threads.letEnd();
  waking.get();
  posted.get();
  pool.stop();
}

}  // namespace
}  // namespace connector::http::detail
