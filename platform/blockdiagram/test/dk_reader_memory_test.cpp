// Peak memory of the readers on inputs of 100 MB and on accepted texts of
// many small entries. This program counts the bytes the C++ heap holds
// (heap_count.h; the readers, the JSON reader and the strings all allocate
// through operator new), so each case can compare the peak held while
// reading with the input's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_package_reader.h"
#include "heap_count.h"
#include "kf/zero/exception.h"
#include "kf/zero/io/json_parser.h"
#include "zip_fixture.h"

namespace {

using heap_count::peakOf;

constexpr std::size_t kInput = 100u << 20;

void report(const char* what, std::size_t bytes, std::size_t input = kInput) {
  std::printf("%s: peak %.1f MB over a %.0f MB input (%.2fx)\n", what, bytes / 1048576.0,
              input / 1048576.0, static_cast<double>(bytes) / input);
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

// Entries of a few bytes each are where a reader's per-value cost shows most.
std::string diagramOfSmallBlocks(std::size_t inputSize) {
  std::string text = R"({"name": "d", "blocks": [)";
  for (std::size_t i = 0; text.size() < inputSize; ++i) {
    text += (i == 0 ? "" : ",") + std::string(R"({"name":"b)") + std::to_string(i) + "\"}";
  }
  return text + "]}";
}

std::string modelOfSmallElements(std::size_t inputSize) {
  std::string text = R"({"format":"kf.zero.model","version":1,"elements":[)";
  for (std::size_t i = 1; text.size() < inputSize; ++i) {
    text += (i == 1 ? "" : ",") + std::string(R"({"id":)") + std::to_string(i) +
            R"(,"class":"dk.sysarchModel.arch.Block","name":"e)" + std::to_string(i) + "\"}";
  }
  return text + "]}";
}

// Bytes held at the peak of `read` beyond both what was held before it and
// what the result `read` returns still holds: the reader's own cost. A
// diagram of many tiny blocks holds far more than its text (each block and
// its graph bookkeeping), so only the reader's share can be bounded.
template <typename F>
std::size_t readerCostOf(F&& read) {
  const std::size_t before = heap_count::held();
  heap_count::resetPeak();
  auto result = read();
  return heap_count::peak() - (heap_count::held() - before) - before;
}

TEST(ReaderMemoryTest, ReadingManySmallEntriesCostsASmallMultipleOfTheText) {
  constexpr std::size_t kAccepted = 12u << 20;
  // The compact tree costs about six times a text of entries a dozen bytes
  // long; POCO's DOM cost 19 (model) to 50 (diagram) times.
  constexpr double kBound = 8.0;
  const std::string diagram = diagramOfSmallBlocks(kAccepted);
  const std::size_t loader = readerCostOf([&] {
    auto root = loadDiagramFromJson(diagram);
    EXPECT_NE(root, nullptr);
    return root;
  });
  report("diagram loader beyond its result, 12 MB of small blocks", loader, diagram.size());
  EXPECT_LT(static_cast<double>(loader), kBound * static_cast<double>(diagram.size()));

  const std::string model = modelOfSmallElements(kAccepted);
  const std::size_t parser = readerCostOf([&] {
    auto p = std::make_unique<kf::zero::io::JSONParser>();
    p->parseString(model);
    EXPECT_TRUE(p->getModel());
    return p;
  });
  report("model parser beyond its result, 12 MB of small elements", parser, model.size());
  EXPECT_LT(static_cast<double>(parser), kBound * static_cast<double>(model.size()));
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
