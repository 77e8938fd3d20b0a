// Peak memory of the readers on inputs of 100 MB. This program replaces the
// global operator new and delete to count the bytes the C++ heap holds (the
// readers, the JSON reader and the strings all allocate through them), so
// each case can compare the peak held while reading with the input's size.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_package_reader.h"
#include "kf/zero/exception.h"
#include "kf/zero/io/json_parser.h"
#include "zip_fixture.h"

namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void* allocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = held += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  held -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

constexpr std::size_t kInput = 100u << 20;

// Bytes held at the peak of `read`, beyond what was held before it.
template <typename F>
std::size_t peakOf(F&& read) {
  const std::size_t before = held.load();
  peak = before;
  read();
  return peak.load() - before;
}

void report(const char* what, std::size_t bytes) {
  std::printf("%s: peak %.1f MB over a %.0f MB input (%.2fx)\n", what, bytes / 1048576.0,
              kInput / 1048576.0, static_cast<double>(bytes) / kInput);
  ::testing::Test::RecordProperty(what, std::to_string(bytes));
}

std::string diagramWithName(std::size_t inputSize) {
  const std::string head = R"({"name": ")";
  const std::string tail = "\"}";
  return head + std::string(inputSize - head.size() - tail.size(), 'n') + tail;
}

std::string modelWithName(std::size_t inputSize) {
  const std::string head =
      R"({"format":"kf.zero.model","version":1,"elements":[{"id":1,"class":"dk.sysarchModel.arch.Block","name":")";
  const std::string tail = "\"}]}";
  return head + std::string(inputSize - head.size() - tail.size(), 'n') + tail;
}

TEST(ReaderMemoryTest, ARefusedHundredMegabyteNameCostsAlmostNothing) {
  const std::string diagram = diagramWithName(kInput);
  const std::size_t loader =
      peakOf([&] { EXPECT_THROW(loadDiagramFromJson(diagram), DKDiagramLoadError); });
  report("diagram loader, refused 100 MB name", loader);
  EXPECT_LT(loader, kInput / 100);

  const std::string model = modelWithName(kInput);
  const std::size_t parser = peakOf([&] {
    kf::zero::io::JSONParser p;
    EXPECT_THROW(p.parseString(model), kf::zero::Exception);
  });
  report("model parser, refused 100 MB name", parser);
  EXPECT_LT(parser, kInput / 100);
}

TEST(ReaderMemoryTest, PackagePartsAreInflatedIntoOneBufferOfTheirSize) {
  const std::string path = ::testing::TempDir() + "dk_reader_memory.dkpkg";
  const std::string manifest =
      R"({"release": 1, "parts": [{"name": "/big.json", "contentType": "t",)"
      R"( "relationshipType": "r", "parent": ""}]})";
  {
    std::string bytes = zip_fixture::build(
        {{"package.json", manifest, 0}, {"big.json", std::string(kInput, 'x'), 0}});
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  dksPackageReadLimits limits;
  limits.maxPartBytes = limits.maxTotalBytes = 2 * kInput;
  const std::size_t accepted = peakOf([&] { dksPackageReader reader(path, limits); });
  report("package reader, accepted 100 MB part", accepted);
  EXPECT_LT(accepted, kInput + kInput / 10);

  const std::size_t refused =
      peakOf([&] { EXPECT_THROW(dksPackageReader reader(path), dksPackageError); });
  report("package reader, refused 100 MB part", refused);
  EXPECT_LT(refused, kInput / 100);
  std::remove(path.c_str());
}

}  // namespace
