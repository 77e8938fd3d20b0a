// Streams: 100-byte frames through an identity TransformProcessor to a
// CallbackSubscriber, against a plain chain of two virtual calls.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "connector/common/data_buffer.h"
#include "connector/reactive_streams/reactive_streams.h"

namespace {

using connector::common::DataBuffer;
using namespace connector::reactive_streams;

// Built on the first call and shared by both benchmarks, so the loops never pay for making the
// string.
const std::string& payload() {
  static const std::string p(100, 'x');
  return p;
}

void framesConnector(benchmark::State& st) {
  auto transform =
      makeTransform<DataBuffer, DataBuffer>([](DataBuffer&& d) { return std::move(d); });
  std::size_t bytes = 0;
  // The callback adds to a local by reference, so no frame may be pushed once this function has
  // returned.
  auto sink = subscribe<DataBuffer>(transform, [&](DataBuffer&& d) { bytes += d.size; });
  const std::string& p = payload();
  for (auto _ : st) {
    // Building the buffer from the string is timed here and in framesDirect alike.
    transform->onNext(DataBuffer(p));
  }
  benchmark::DoNotOptimize(bytes);
  st.SetItemsProcessed(st.iterations());
}

struct Stage {
  virtual ~Stage() = default;
  virtual void onNext(DataBuffer&& d) = 0;
};
struct Sink : Stage {
  void onNext(DataBuffer&& d) override { bytes += d.size; }
  std::size_t bytes = 0;
};
struct Identity : Stage {
  explicit Identity(Stage* n) : next(n) {}
  void onNext(DataBuffer&& d) override {
    // Moving into a local matches the transform's lambda, which returns a new buffer; forwarding d
    // alone would construct none.
    DataBuffer out(std::move(d));
    next->onNext(std::move(out));
  }
  // Not owned: the target must outlive every onNext call.
  Stage* next;
};

void framesDirect(benchmark::State& st) {
  auto sink = std::make_unique<Sink>();
  std::unique_ptr<Stage> first = std::make_unique<Identity>(sink.get());
  // Letting the pointer escape keeps the compiler from assuming the dynamic type and inlining the
  // virtual calls.
  benchmark::DoNotOptimize(first.get());
  const std::string& p = payload();
  for (auto _ : st) {
    first->onNext(DataBuffer(p));
  }
  benchmark::DoNotOptimize(sink->bytes);
  st.SetItemsProcessed(st.iterations());
}

BENCHMARK(framesConnector)->Name("frames100B:connector");
BENCHMARK(framesDirect)->Name("frames100B:direct");

}  // namespace

BENCHMARK_MAIN();
