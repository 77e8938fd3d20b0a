// Data buffer: appending 4 KiB chunks up to 64 MiB.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "connector/common/data_buffer.h"

namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kTotal = 64u << 20;

const unsigned char* chunk() {
  static std::vector<unsigned char> c = [] {
    std::vector<unsigned char> v(kChunk);
    for (std::size_t i = 0; i < kChunk; ++i) v[i] = static_cast<unsigned char>(i * 31);
    return v;
  }();
  return c.data();
}

void appendConnector(benchmark::State& st) {
  const unsigned char* c = chunk();
  for (auto _ : st) {
    connector::common::DataBuffer b;
    for (std::size_t n = 0; n < kTotal; n += kChunk) b.append(c, kChunk);
    benchmark::DoNotOptimize(b.data);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kTotal);
}

void appendVector(benchmark::State& st) {
  const unsigned char* c = chunk();
  for (auto _ : st) {
    std::vector<unsigned char> v;
    for (std::size_t n = 0; n < kTotal; n += kChunk) v.insert(v.end(), c, c + kChunk);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kTotal);
}

void appendMemcpy(benchmark::State& st) {
  const unsigned char* c = chunk();
  auto* block = static_cast<unsigned char*>(std::malloc(kTotal));
  std::memset(block, 0, kTotal);  // presized and touched
  for (auto _ : st) {
    for (std::size_t n = 0; n < kTotal; n += kChunk) std::memcpy(block + n, c, kChunk);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
  std::free(block);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kTotal);
}

BENCHMARK(appendConnector)->Name("append4KiBTo64MiB:connector")->Unit(benchmark::kMillisecond);
BENCHMARK(appendVector)->Name("append4KiBTo64MiB:vector")->Unit(benchmark::kMillisecond);
BENCHMARK(appendMemcpy)->Name("append4KiBTo64MiB:memcpy")->Unit(benchmark::kMillisecond);

}  // namespace

// The memcpy baseline copies into a block whose pages are already mapped. So
// that the growing buffers are compared on copying and growth rather than on
// the kernel mapping and zeroing fresh pages for every 64 MiB block (glibc
// maps blocks this large with mmap and unmaps them on free), freed memory is
// kept in the process heap. Set FW_BENCH_COLD_HEAP=1 to measure with the
// default allocator settings instead.
int main(int argc, char** argv) {
  const char* cold = std::getenv("FW_BENCH_COLD_HEAP");
  if (cold == nullptr || cold[0] != '1') {
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
