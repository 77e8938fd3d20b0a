#include "worker_threads.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace connector::http::detail {
namespace {

// How long a worker that ran out of tasks looks for the next one before it
// sleeps: about what waking a sleeping thread costs.
constexpr std::chrono::microseconds kSpin{20};

void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

std::int64_t ticks(std::chrono::steady_clock::time_point at) {
  // Never zero, which stands for "no task".
  return std::max<std::int64_t>(1, at.time_since_epoch().count());
}

}  // namespace

WorkerThreads::WorkerThreads(std::size_t base, std::size_t max, std::chrono::milliseconds heldAfter,
                             std::chrono::milliseconds idleAfter, ThreadStarter startThread)
    : base_(std::max<std::size_t>(base, 1)),
      max_(std::max(max, base_)),
      heldAfter_(heldAfter),
      idleAfter_(idleAfter),
      startThread_(startThread ? std::move(startThread) : [](std::function<void()> body) {
        return std::thread(std::move(body));
      }) {
  try {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 0; i < base_; ++i) startWorker();
    }
    if (max_ > base_) watcher_ = startThread_([this] { watch(); });
  } catch (...) {
    stop();
    throw;
  }
}

WorkerThreads::~WorkerThreads() { stop(); }

void WorkerThreads::enqueue(std::unique_ptr<Task> task) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;  // the task goes here, outside the lock
    tasks_.push_back(std::move(task));
    queued_.store(tasks_.size(), std::memory_order_release);
    // A spinning worker takes one task each; a sleeper is woken only for
    // what they leave.
    wake = sleeping_ > 0 && tasks_.size() > spinning_;
  }
  if (wake) wake_.notify_one();
}

void WorkerThreads::startWorker() {
  Worker& worker = workers_.emplace_back();
  try {
    worker.thread = startThread_([this, &worker] { run(worker); });
  } catch (...) {
    workers_.pop_back();
    throw;
  }
  // The thread waits for the lock held here before it looks at the count.
  ++running_;
}

std::unique_ptr<WorkerThreads::Task> WorkerThreads::takeTask(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    // Only with nothing queued: a worker woken for a task takes it.
    if (surplus_ > 0 && running_ > base_ && tasks_.empty() && !stopping_) {
      --surplus_;
      return nullptr;
    }
    if (!tasks_.empty()) {
      std::unique_ptr<Task> task = std::move(tasks_.front());
      tasks_.pop_front();
      queued_.store(tasks_.size(), std::memory_order_release);
      return task;
    }
    if (stopping_) return nullptr;
    ++spinning_;
    lock.unlock();
    const auto until = Clock::now() + kSpin;
    while (queued_.load(std::memory_order_acquire) == 0 && Clock::now() < until) {
      for (int i = 0; i < 16; ++i) pause();
    }
    lock.lock();
    --spinning_;
    if (!tasks_.empty() || stopping_) continue;
    ++sleeping_;
    const bool woken =
        wake_.wait_for(lock, idleAfter_, [this] { return stopping_ || !tasks_.empty(); });
    --sleeping_;
    // Threads beyond the base go once they have had nothing to do for a while.
    if (!woken && running_ > base_) return nullptr;
  }
}

void WorkerThreads::run(Worker& worker) {
  for (;;) {
    std::unique_ptr<Task> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      task = takeTask(lock);
      if (!task) {
        worker.ended = true;
        if (--running_ == 0) ended_.notify_all();
        return;
      }
    }
    worker.busySince.store(ticks(Clock::now()), std::memory_order_relaxed);
    task->run();
    task.reset();
    worker.busySince.store(0, std::memory_order_relaxed);
  }
}

void WorkerThreads::reapEnded(std::unique_lock<std::mutex>& lock) {
  std::list<Worker> ended;
  for (auto it = workers_.begin(); it != workers_.end();) {
    auto next = std::next(it);
    if (it->ended) ended.splice(ended.end(), workers_, it);
    it = next;
  }
  if (ended.empty()) return;
  // Their threads have let the lock go for the last time, but may take a
  // while to end.
  lock.unlock();
  for (Worker& worker : ended) worker.thread.join();
  lock.lock();
}

void WorkerThreads::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    watchWake_.wait_for(lock, heldAfter_ / 2);
    if (stopping_) break;
    reapEnded(lock);
    if (stopping_) break;
    if (running_ <= base_ && tasks_.empty()) continue;
    const std::int64_t heldSince = ticks(Clock::now() - heldAfter_);
    std::size_t held = 0;
    for (const Worker& worker : workers_) {
      const std::int64_t since = worker.busySince.load(std::memory_order_relaxed);
      if (!worker.ended && since != 0 && since < heldSince) ++held;
    }
    const std::size_t free = running_ - held;
    // Workers beyond what is needed end as they next look for a task, also
    // while every worker keeps getting tasks.
    surplus_ = free > base_ ? free - base_ : 0;
    if (tasks_.empty() || running_ >= max_) continue;
    std::size_t start = std::min({base_ > free ? base_ - free : 0, max_ - running_, tasks_.size()});
    try {
      while (start-- > 0) startWorker();
    } catch (const std::exception&) {
      // The tasks wait for the workers that run; the next round tries again.
    }
  }
}

void WorkerThreads::halt() {
  std::deque<std::unique_ptr<Task>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
    queued_.store(0, std::memory_order_release);
  }
  // Every worker ends as it looks for its next task.
  wake_.notify_all();
  watchWake_.notify_all();
}

bool WorkerThreads::awaitIdle(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_until(lock, deadline, [this] { return running_ == 0; });
}

void WorkerThreads::stop() {
  std::list<Worker> workers;
  halt();
  if (watcher_.joinable()) watcher_.join();
  {
    // No worker starts from here on; the nodes keep their places in the
    // list they move to.
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker& worker : workers) worker.thread.join();
}

}  // namespace connector::http::detail
