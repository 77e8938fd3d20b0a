// Futures: connector against std::promise/std::future and Boost.Thread.
// Each case is registered as <case>:<implementation>.
//
// Every resolution and every then of a connector future ends with a yield of
// the calling thread, which the other two do not pay. The yield case measures
// one yield in the same run; each <case>:connectorLessYields runs the case in
// batches, each followed by its mandated number of bare yields, and counts the
// CPU time of the case less that of the yields. The closing table sets that
// against Boost's own run and against Boost run in the same batches ("vs
// batch"), for every single-thread case.

#define BOOST_THREAD_VERSION 4
#define BOOST_THREAD_PROVIDES_FUTURE_CONTINUATION
#include <boost/thread/future.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/future.h"

namespace {

// ---- yield ---------------------------------------------------------------------
void yieldBare(benchmark::State& st) {
  for (auto _ : st) std::this_thread::yield();
}
BENCHMARK(yieldBare)->Name("yield");

// ---- constantFuture -----------------------------------------------------------
// CPU time of the calling thread.
double threadCpuNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Runs `op` for a benchmark iteration.
template <typename Op>
void runEach(benchmark::State& st, const Op& op) {
  for (auto _ : st) op();
}

// Runs `op` in batches, each followed by as many bare yields as the batch
// mandated and by a batch of the reference `other`, so that all three meet the
// same machine; counts, per run, the CPU time of `op` less that of its yields
// ("lessYields", in ns) and that of `other` ("reference", in ns). On a loaded
// machine the separate reference run can meet another load than this one.
template <typename Op, typename Other>
void runLessYields(benchmark::State& st, int yields, const Op& op, const Other& other) {
  constexpr int kBatch = 64;
  double ops = 0;
  double bare = 0;
  double reference = 0;
  for (auto _ : st) {
    const double t0 = threadCpuNanoseconds();
    for (int i = 0; i < kBatch; ++i) op();
    const double t1 = threadCpuNanoseconds();
    for (int i = 0; i < kBatch * yields; ++i) std::this_thread::yield();
    const double t2 = threadCpuNanoseconds();
    for (int i = 0; i < kBatch; ++i) other();
    const double t3 = threadCpuNanoseconds();
    ops += t1 - t0;
    bare += t2 - t1;
    reference += t3 - t2;
  }
  const double runs = static_cast<double>(st.iterations()) * kBatch;
  st.counters["lessYields"] = (ops - bare) / runs;
  st.counters["reference"] = reference / runs;
}

void constantOp() {
  auto f = connector::makeReadyFuture<int>(42);
  benchmark::DoNotOptimize(f.get());
}
void constantConnector(benchmark::State& st) { runEach(st, constantOp); }
void constantStd(benchmark::State& st) {
  for (auto _ : st) {
    std::promise<int> p;
    auto f = p.get_future();
    p.set_value(42);
    benchmark::DoNotOptimize(f.get());
  }
}
void constantBoostOp() {
  auto f = boost::make_ready_future<int>(42);
  benchmark::DoNotOptimize(f.get());
}
void constantBoost(benchmark::State& st) { runEach(st, constantBoostOp); }
BENCHMARK(constantConnector)->Name("constantFuture:connector");
BENCHMARK(constantStd)->Name("constantFuture:std");
BENCHMARK(constantBoost)->Name("constantFuture:boost");

// ---- promiseAndFuture ---------------------------------------------------------
void pfOp() {
  connector::Promise<int> p;
  auto f = p.getFuture();
  p.setValue(1);
  benchmark::DoNotOptimize(f.get());
}
void pfConnector(benchmark::State& st) { runEach(st, pfOp); }
void pfStd(benchmark::State& st) {
  for (auto _ : st) {
    std::promise<int> p;
    auto f = p.get_future();
    p.set_value(1);
    benchmark::DoNotOptimize(f.get());
  }
}
void pfBoostOp() {
  boost::promise<int> p;
  auto f = p.get_future();
  p.set_value(1);
  benchmark::DoNotOptimize(f.get());
}
void pfBoost(benchmark::State& st) { runEach(st, pfBoostOp); }
BENCHMARK(pfConnector)->Name("promiseAndFuture:connector");
BENCHMARK(pfStd)->Name("promiseAndFuture:std");
BENCHMARK(pfBoost)->Name("promiseAndFuture:boost");

// ---- withThen -------------------------------------------------------------------
void thenOp() {
  connector::Promise<int> p;
  auto f = p.getFuture();
  auto g = f.then([](connector::Future<int>& x) { return x.get() + 1; });
  p.setValue(1);
  benchmark::DoNotOptimize(g.get());
}
void thenConnector(benchmark::State& st) { runEach(st, thenOp); }
// Hand-written continuation equivalent: the callable reads the future and its
// result resolves a second promise.
void thenStd(benchmark::State& st) {
  for (auto _ : st) {
    std::promise<int> p;
    auto f = p.get_future();
    auto cont = [](std::future<int>& x) { return x.get() + 1; };
    std::promise<int> p2;
    auto g = p2.get_future();
    p.set_value(1);
    p2.set_value(cont(f));
    benchmark::DoNotOptimize(g.get());
  }
}
void thenBoostOp() {
  boost::promise<int> p;
  auto f = p.get_future();
  auto g = f.then(boost::launch::sync, [](boost::future<int> x) { return x.get() + 1; });
  p.set_value(1);
  benchmark::DoNotOptimize(g.get());
}
void thenBoost(benchmark::State& st) { runEach(st, thenBoostOp); }
BENCHMARK(thenConnector)->Name("withThen:connector");
BENCHMARK(thenStd)->Name("withThen:std");
BENCHMARK(thenBoost)->Name("withThen:boost");

// ---- hundredThens -----------------------------------------------------------------
void hundredOp() {
  connector::Promise<int> p;
  connector::Future<int> f = p.getFuture();
  for (int i = 0; i < 100; ++i) f = f.then([](connector::Future<int>& x) { return x.get() + 1; });
  p.setValue(0);
  benchmark::DoNotOptimize(f.get());
}
void hundredConnector(benchmark::State& st) { runEach(st, hundredOp); }
void hundredStd(benchmark::State& st) {
  for (auto _ : st) {
    std::promise<int> p;
    std::future<int> f = p.get_future();
    auto cont = [](std::future<int>& x) { return x.get() + 1; };
    p.set_value(0);
    for (int i = 0; i < 100; ++i) {
      std::promise<int> next;
      std::future<int> nf = next.get_future();
      next.set_value(cont(f));
      f = std::move(nf);
    }
    benchmark::DoNotOptimize(f.get());
  }
}
void hundredBoostOp() {
  boost::promise<int> p;
  boost::future<int> f = p.get_future();
  for (int i = 0; i < 100; ++i)
    f = f.then(boost::launch::sync, [](boost::future<int> x) { return x.get() + 1; });
  p.set_value(0);
  benchmark::DoNotOptimize(f.get());
}
void hundredBoost(benchmark::State& st) { runEach(st, hundredBoostOp); }
BENCHMARK(hundredConnector)->Name("hundredThens:connector");
BENCHMARK(hundredStd)->Name("hundredThens:std");
BENCHMARK(hundredBoost)->Name("hundredThens:boost");

// ---- crossThread ---------------------------------------------------------------------
// One long-lived producer thread per run takes promises from a one-slot
// mailbox and resolves them; the benchmark thread waits in get. The same
// mailbox is used for every implementation.
template <typename P, typename Resolve>
class Producer {
 public:
  explicit Producer(Resolve r) : resolve(r), thread([this] { run(); }) {}
  ~Producer() {
    stop.store(true);
    thread.join();
  }
  void hand(P* p) { slot.store(p, std::memory_order_release); }

 private:
  void run() {
    while (!stop.load(std::memory_order_relaxed)) {
      P* p = slot.exchange(nullptr, std::memory_order_acquire);
      if (p) {
        resolve(*p);
        delete p;
      }
    }
  }
  Resolve resolve;
  std::atomic<P*> slot{nullptr};
  std::atomic<bool> stop{false};
  std::thread thread;
};

void crossConnector(benchmark::State& st) {
  auto resolve = [](connector::Promise<int>& p) { p.setValue(7); };
  Producer<connector::Promise<int>, decltype(resolve)> producer(resolve);
  for (auto _ : st) {
    auto* p = new connector::Promise<int>();
    auto f = p->getFuture();
    producer.hand(p);
    benchmark::DoNotOptimize(f.get());
  }
}
void crossStd(benchmark::State& st) {
  auto resolve = [](std::promise<int>& p) { p.set_value(7); };
  Producer<std::promise<int>, decltype(resolve)> producer(resolve);
  for (auto _ : st) {
    auto* p = new std::promise<int>();
    auto f = p->get_future();
    producer.hand(p);
    benchmark::DoNotOptimize(f.get());
  }
}
void crossBoost(benchmark::State& st) {
  auto resolve = [](boost::promise<int>& p) { p.set_value(7); };
  Producer<boost::promise<int>, decltype(resolve)> producer(resolve);
  for (auto _ : st) {
    auto* p = new boost::promise<int>();
    auto f = p->get_future();
    producer.hand(p);
    benchmark::DoNotOptimize(f.get());
  }
}
BENCHMARK(crossConnector)->Name("crossThread:connector")->UseRealTime();
BENCHMARK(crossStd)->Name("crossThread:std")->UseRealTime();
BENCHMARK(crossBoost)->Name("crossThread:boost")->UseRealTime();

// Yields a connector run of each single-thread case pays: one per resolution
// (the continuations' included) and one per then.
struct YieldCase {
  const char* name;
  int yields;
  void (*op)();
  void (*boostOp)();
};
const YieldCase kYieldCases[] = {
    {"constantFuture", 1, constantOp, constantBoostOp},  // the ready state's resolution
    {"promiseAndFuture", 1, pfOp, pfBoostOp},
    {"withThen", 3, thenOp, thenBoostOp},  // then, the resolution, the continuation's result
    {"hundredThens", 201, hundredOp, hundredBoostOp},  // 100 thens, the resolution, 100 results
};

const bool kLessYieldsRegistered = [] {
  for (const YieldCase& c : kYieldCases) {
    benchmark::RegisterBenchmark(
        (std::string(c.name) + ":connectorLessYields").c_str(),
        [c](benchmark::State& st) { runLessYields(st, c.yields, c.op, c.boostOp); });
  }
  return true;
}();

// Console output as usual, keeping each run's CPU time per iteration and its
// lessYields counter: a yield costs its system call on the thread, while the
// time it spends descheduled depends on what else the machine runs.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
      auto counter = run.counters.find("lessYields");
      if (counter != run.counters.end()) lessYields[run.benchmark_name()] = counter->second;
      auto other = run.counters.find("reference");
      if (other != run.counters.end()) reference[run.benchmark_name()] = other->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> nanoseconds;
  std::map<std::string, double> lessYields;
  std::map<std::string, double> reference;
};

void printLessYields(const CollectingReporter& r) {
  auto yield = r.nanoseconds.find("yield");
  std::printf("\nCPU time less mandated yields (one yield alone: %.1f ns):\n",
              yield == r.nanoseconds.end() ? 0.0 : yield->second);
  std::printf("%-18s %12s %8s %14s %12s %10s %14s %10s\n", "case", "connector ns", "yields",
              "less yields ns", "boost ns", "vs boost", "boost in batch", "vs batch");
  for (const YieldCase& c : kYieldCases) {
    const std::string name = c.name;
    auto ours = r.nanoseconds.find(name + ":connector");
    auto less = r.lessYields.find(name + ":connectorLessYields");
    auto boost = r.nanoseconds.find(name + ":boost");
    if (ours == r.nanoseconds.end() || less == r.lessYields.end() || boost == r.nanoseconds.end())
      continue;
    const double inBatch = r.reference.at(name + ":connectorLessYields");
    std::printf("%-18s %12.1f %8d %14.1f %12.1f %9.2fx %14.1f %9.2fx\n", c.name, ours->second,
                c.yields, less->second, boost->second, less->second / boost->second, inBatch,
                less->second / inBatch);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printLessYields(reporter);
  return 0;
}
