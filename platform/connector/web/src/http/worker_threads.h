#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace connector::http::detail {

// The threads that run requests through the connector. As many as the
// machine's share of the work needs (base) run while nothing blocks; a task
// that has run for longer than heldAfter counts as held up (a provider that
// blocks), and further threads are started, up to max in all, so that base
// threads are free to go on. Threads beyond base end once the watcher finds
// more than base free (also while every thread keeps getting tasks), or after
// idleAfter asleep. A thread that runs out of tasks looks for the next one
// for a few microseconds before it sleeps, so that a busy server hands tasks
// on without waking threads.
//
// The constructor throws std::system_error, with no thread left running, when
// it cannot start its base threads. A further thread that cannot start leaves
// the tasks queued for those that run, and is tried again.
//
// post and halt may be called from any thread. halt drops the tasks not yet
// started and takes no more; awaitIdle then tells when the running ones are
// over. stop (not from a task) halts, waits for the running tasks and ends
// every thread.
class WorkerThreads {
 public:
  // Starts a thread that runs body; throws (std::system_error) when the
  // system gives no more threads. Tests put their own in its place.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  WorkerThreads(std::size_t base, std::size_t max,
                std::chrono::milliseconds heldAfter = std::chrono::milliseconds(20),
                std::chrono::milliseconds idleAfter = std::chrono::milliseconds(5000),
                ThreadStarter startThread = nullptr);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs task() on a worker; task may be move-only. Dropped after stop.
  template <typename F>
  void post(F&& task) {
    enqueue(std::make_unique<Job<std::decay_t<F>>>(std::forward<F>(task)));
  }
  void halt();
  // After halt: waits until no task runs, or until deadline. True when none
  // does.
  bool awaitIdle(std::chrono::steady_clock::time_point deadline);
  void stop();

 private:
  using Clock = std::chrono::steady_clock;

  struct Task {
    virtual ~Task() = default;
    virtual void run() = 0;
  };
  template <typename F>
  struct Job final : Task {
    explicit Job(F&& f) : f(std::move(f)) {}
    explicit Job(const F& f) : f(f) {}
    void run() override { f(); }
    F f;
  };

  struct Worker {
    std::thread thread;
    // When its task started; zero while it has none. Read by the watcher.
    std::atomic<std::int64_t> busySince{0};
    bool ended = false;
  };

  void enqueue(std::unique_ptr<Task> task);
  void run(Worker& worker);
  void watch();
  // Called with mutex_ held; throws what the thread starter throws, leaving
  // the pool as it was.
  void startWorker();
  // The next task, or null when the worker is to end.
  std::unique_ptr<Task> takeTask(std::unique_lock<std::mutex>& lock);
  // Joins the threads of ended workers, with the lock let go meanwhile.
  void reapEnded(std::unique_lock<std::mutex>& lock);

  const std::size_t base_;
  const std::size_t max_;
  const std::chrono::milliseconds heldAfter_;
  const std::chrono::milliseconds idleAfter_;
  const ThreadStarter startThread_;

  std::mutex mutex_;
  std::condition_variable wake_;       // a sleeping worker: a task, or stop
  std::condition_variable watchWake_;  // the watcher: stop
  std::condition_variable ended_;      // awaitIdle: the last worker ended
  std::deque<std::unique_ptr<Task>> tasks_;
  std::atomic<std::size_t> queued_{0};  // tasks_.size(), for the spinners
  std::size_t sleeping_ = 0;            // workers waiting on wake_
  std::size_t spinning_ = 0;            // workers looking for a task before they sleep
  std::size_t running_ = 0;             // workers whose thread has not ended
  std::size_t surplus_ = 0;             // workers the watcher found not needed
  bool stopping_ = false;
  std::list<Worker> workers_;  // a list: workers never move
  std::thread watcher_;
};

}  // namespace connector::http::detail
