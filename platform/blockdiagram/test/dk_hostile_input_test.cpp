// Inputs from outside that are built to hurt: each reader refuses them with
// its own error, and what was loaded before stays loaded and saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dk/sysarchModel/sysarch_model.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_package_model_io.h"
#include "dravnik/dk_package_reader.h"
#include "kf/zero/exception.h"
#include "kf/zero/io/json_parser.h"
#include "kf/zero/io/json_serializer.h"
#include "zip_fixture.h"

namespace {

// A message that ends in '*' only has to start with what precedes it.
void expectMessage(const std::string& actual, const std::string& expected) {
  // The empty check comes first because back() on an empty string is undefined.
  if (!expected.empty() && expected.back() == '*') {
    // The star is cut from the expected text and the same length is taken from the actual one.
    // substr clamps its count, so an actual message shorter than the prefix shows up as a
    // mismatch, not as an exception.
    EXPECT_EQ(actual.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
  } else {
    EXPECT_EQ(actual, expected);
  }
}

// Turns a model into text so that two states of a parser can be compared as plain strings. The
// output object is given text to write to, so text may be returned only after serialize has run.
std::string written(const kf::zero::Model& model) {
  std::string text;
  kf::zero::io::JSONSerializer().serialize(model,
                                           kf::zero::io::SerializationOutput::forUTF8String(text));
  return text;
}

// ---------------------------------------------------------------- model text

std::string model(const std::string& version, const std::string& elements) {
  // Version and elements are spliced in without quoting or checks, which lets a case pass a number
  // too large for any integer type or a bare run of brackets.
  return R"({"format":"kf.zero.model","version":)" + version + R"(,"elements":[)" + elements + "]}";
}

const std::string kBlock = R"({"id":1,"class":"dk.sysarchModel.arch.Block","name":"b"})";

struct ModelCase {
  const char* name;
  std::string text;
  std::string error;
};

// One parser first reads a good model and then gets each bad text in turn. Reusing it is the
// point: a reader that replaced its model before it had finished checking would show a changed
// serialization after the refusal.
TEST(HostileModelTextTest, IsRefusedAndTheLastModelStays) {
  // The 70 arrays sit inside the elements array, which sits inside the outer object, so the depth
  // reaches 72 and passes the bound of 64. The brackets are balanced, so depth is what is wrong
  // with the text.
  const std::string deep = model("1", std::string(70, '[') + std::string(70, ']'));
  // Truncation at 40 characters ends inside the key "elements". The version is 2^64 + 1, which
  // would wrap to the valid version 1 in unsigned 64-bit arithmetic, and the id is one below the
  // smallest signed 64-bit value, so a silent wrap would hide both. The long name is one byte over
  // the default bound. The byte \xc3 opens a two-byte UTF-8 sequence, but a quote follows it.
  const ModelCase cases[] = {
      {"Truncated", model("1", kBlock).substr(0, 40), "malformed model text: *"},
      {"Nested", deep, "JSON text nests deeper than 64 levels"},
      {"VersionBeyond64Bits", model("18446744073709551617", kBlock),
       "JSON text holds an integer out of the 64-bit range: 18446744073709551617"},
      {"IdBelow64Bits",
       model("1", R"({"id":-9223372036854775809,"class":"dk.sysarchModel.arch.Block"})"),
       "JSON text holds an integer out of the 64-bit range: -9223372036854775809"},
      {"OversizedName",
       model("1", R"({"id":1,"class":"dk.sysarchModel.arch.Block","name":")" +
                      std::string(kf::zero::io::JSONParser::kDefaultMaxTextBytes + 1, 'n') + "\"}"),
       "JSON text holds a text longer than 1048576 bytes"},
      {"NonUtf8",
       model("1", "{\"id\":1,\"class\":\"dk.sysarchModel.arch.Block\",\"name\":\"\xc3\"}"),
       "model text is not valid UTF-8"},
      {"DuplicateKey", model("1", R"({"id":1,"id":2,"class":"dk.sysarchModel.arch.Block"})"),
       "malformed model text: JSON Exception: key \"id\" appears twice in one object"},
  };
  kf::zero::io::JSONParser parser;
  parser.parseString(model("1", kBlock));
  // Taken before the loop, so each case is measured against the first good model and not against
  // the state left by the case before it.
  const std::string before = written(parser.getModel());
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parser.parseString(c.text);
      // ADD_FAILURE does not leave the test, so the remaining cases still run after one text is
      // wrongly accepted.
      ADD_FAILURE() << "accepted";
    } catch (const kf::zero::Exception& e) {
      expectMessage(e.what(), c.error);
    }
    EXPECT_EQ(written(parser.getModel()), before);
  }
  // The saved text must also be readable: a fresh parser loads it and has to write exactly the
  // same text again.
  kf::zero::io::JSONParser again;
  again.parseString(before);
  EXPECT_EQ(written(again.getModel()), before);
}

TEST(HostileModelTextTest, BoundsAreSettings) {
  kf::zero::io::JSONParser parser;
  // The class name, at 26 bytes, is the longest string in this model, so it decides the outcome: a
  // bound of 25 refuses the text and a bound of 26 accepts it. The bound is therefore inclusive.
  parser.setMaxTextBytes(std::string("dk.sysarchModel.arch.Block").size() - 1);
  EXPECT_THROW(parser.parseString(model("1", kBlock)), kf::zero::Exception);
  parser.setMaxTextBytes(std::string("dk.sysarchModel.arch.Block").size());
  EXPECT_NO_THROW(parser.parseString(model("1", kBlock)));
  // The text bound of 26 bytes is still set here, so the message is compared to show that the
  // input bound is the one that refused.
  parser.setMaxInputBytes(20);
  try {
    parser.parseString(model("1", kBlock));
    ADD_FAILURE() << "accepted";
  } catch (const kf::zero::Exception& e) {
    EXPECT_STREQ(e.what(), "model text is longer than 20 bytes");
  }
}

// ------------------------------------------------------- diagram description

const std::string kDiagram =
    R"({"name": "d", "flags": 4, "blocks": [{"name": "A", "outputs": 1}, {"name": "B", "inputs": 1}],)"
    R"( "lines": [{"src": ["A", 0], "dst": ["B", 0]}]})";

struct DiagramCase {
  const char* name;
  std::string text;
  std::string error;
};

// The loader is a free function that returns a new diagram, so there is no earlier state to
// compare. Instead a good description is loaded after each refusal to show that the refusal has no
// effect on later loads.
TEST(HostileDiagramTextTest, IsRefusedWithItsOwnError) {
  // The nested case opens 300 arrays inside an object and never closes them. The depth error must
  // therefore be raised on the way down, since reading on to the end would give a malformed-text
  // error instead. The byte \xff cannot occur in UTF-8, and the repeated key sits in a block
  // object, not at the top level.
  const DiagramCase cases[] = {
      {"Truncated", kDiagram.substr(0, 30), "diagram description: not valid JSON: *"},
      {"Nested", R"({"name": "d", "blocks": )" + std::string(300, '['),
       "diagram description: JSON text nests deeper than 256 levels"},
      {"FlagsBeyond64Bits", R"({"name": "d", "flags": 18446744073709551617})",
       "diagram description: JSON text holds an integer out of the 64-bit range: "
       "18446744073709551617"},
      {"OversizedName", R"({"name": ")" + std::string((1u << 20) + 1, 'n') + "\"}",
       "diagram description: JSON text holds a text longer than 1048576 bytes"},
      {"NonUtf8", "{\"name\": \"d\xff\"}", "diagram description: not valid UTF-8"},
      {"DuplicateKey", R"({"name": "d", "blocks": [{"name": "A", "name": "B"}]})",
       "diagram description: not valid JSON: JSON Exception: key \"name\" appears twice in one "
       "object"},
  };
  for (const DiagramCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      loadDiagramFromJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const DKDiagramLoadError& e) {
      expectMessage(e.what(), c.error);
    }
    // The value 4 is the "flags" entry of kDiagram.
    EXPECT_EQ(loadDiagramFromJson(kDiagram)->getFlags(), 4u);
  }
}

TEST(HostileDiagramTextTest, BoundsAreSettings) {
  DKDiagramLoadLimits limits;
  limits.maxInputBytes = 10;
  try {
    loadDiagramFromJson(kDiagram, limits);
    ADD_FAILURE() << "accepted";
  } catch (const DKDiagramLoadError& e) {
    EXPECT_STREQ(e.what(), "diagram description: longer than 10 bytes");
  }
  // Resets the input bound of 10 bytes, which would otherwise refuse the description before the
  // text bound could matter.
  limits = {};
  // Keys count as texts too: "outputs", with 7 bytes, is the longest string in kDiagram and it is
  // a key. A bound of 6 refuses the description and a bound of 7 accepts it.
  limits.maxTextBytes = std::string("outputs").size() - 1;
  EXPECT_THROW(loadDiagramFromJson(kDiagram, limits), DKDiagramLoadError);
  limits.maxTextBytes = std::string("outputs").size();
  EXPECT_NO_THROW(loadDiagramFromJson(kDiagram, limits));
}

// ------------------------------------------------------------ model package

const char* const kDiagramPart = "dravnik/blockDiagram.json";

// The release is spliced in as raw text so that cases can pass numbers out of range. extraParts
// follows the first part directly, so it has to begin with a comma. Part names in the manifest
// start with a slash, while the zip entry names in kDiagramPart and package() do not.
std::string manifest(const std::string& release, const std::string& extraParts = "") {
  return R"({"release": )" + release +
         R"(, "parts": [{"name": "/dravnik/blockDiagram.json", "contentType": "application/json",)"
         R"( "relationshipType": "r", "parent": ""})" +
         extraParts + "]}";
}

const std::string kRelease = std::to_string(DravnikVersion::getCurrent().getRelease());

// The manifest has to stay the first entry, because withManifestEntry changes entries[0].
std::vector<zip_fixture::Entry> package(const std::string& manifestText = manifest(kRelease)) {
  return {{"package.json", manifestText}, {kDiagramPart, kDiagram}};
}

// The added entry is not listed in the manifest, so a refusal must come from the zip entry itself,
// such as its name or its being a duplicate.
std::vector<zip_fixture::Entry> withEntry(zip_fixture::Entry extra) {
  auto entries = package();
  entries.push_back(std::move(extra));
  return entries;
}

std::vector<zip_fixture::Entry> withManifestEntry(std::function<void(zip_fixture::Entry&)> change) {
  auto entries = package();
  change(entries[0]);
  return entries;
}

// Lists a part whose parent the package does not hold.
std::vector<zip_fixture::Entry> orphanPart() {
  auto entries =
      package(manifest(kRelease, R"(, {"name": "/extra.json", "contentType": "t",)"
                                 R"( "relationshipType": "r", "parent": "/gone.json"})"));
  // The entry itself is present, which leaves the unlisted parent as the only thing wrong.
  entries.push_back({"extra.json", "x"});
  return entries;
}

struct PackageCase {
  const char* name;
  std::string bytes;
  std::string error;  // after "The model package '<path>' is corrupt: "
};

// Gives each test three file names of its own: a good package written up front, a bad one that the
// test overwrites, and a target for saving.
class HostilePackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is a name prefix, not a directory. The test name in it keeps the tests of this fixture
    // off each other's files.
    dir_ = ::testing::TempDir() + "dk_hostile_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    good_ = dir_ + ".good.dkpkg";
    bad_ = dir_ + ".bad.dkpkg";
    saved_ = dir_ + ".saved.dkpkg";
    write(good_, zip_fixture::build(package()));
  }
  void TearDown() override {
    // A test need not create all three files: std::remove on a missing one just returns an error
    // code, which is ignored here.
    for (const std::string* p : {&good_, &bad_, &saved_}) std::remove(p->c_str());
  }
  static void write(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // caller opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string corrupt(const std::string& why) const {
    return "The model package '" + bad_ + "' is corrupt: " + why;
  }

  std::string dir_, good_, bad_, saved_;
};

TEST_F(HostilePackageTest, IsRefusedAndTheLoadedDiagramStillSaves) {
  // 60 MiB stays below the part bound of 67108864 bytes (64 MiB), so this entry is refused for its
  // ratio, while the 70 MiB of OversizedPart passes the size bound.
  const std::string zeros(60u << 20, '\0');
  // A zip archive ends with the record that locates its directory. Half the file lacks that record
  // and is no archive at all, while the first 40 plus the last 200 bytes keep it but leave its
  // offsets wrong, hence the two different messages.
  const std::string good = zip_fixture::build(package());
  // The release 4294967297 is 2^32 + 1: it parses as a 64-bit integer but would become 1 if
  // narrowed to 32 bits, so it needs a range check of its own after parsing. LyingSize declares 3
  // bytes for a longer manifest, and the declared size then acts as the bound for inflating.
  const PackageCase cases[] = {
      {"Truncated", good.substr(0, good.size() / 2), "no zip archive"},
      {"TruncatedEntry", good.substr(0, 40) + good.substr(good.size() - 200),
       "damaged zip directory"},
      {"NestedManifest", zip_fixture::build(package(std::string(20, '[') + std::string(20, ']'))),
       "manifest: JSON text nests deeper than 8 levels"},
      {"ReleaseBeyond64Bits", zip_fixture::build(package(manifest("18446744073709551617"))),
       "manifest: JSON text holds an integer out of the 64-bit range: 18446744073709551617"},
      {"ReleaseBeyond32Bits", zip_fixture::build(package(manifest("4294967297"))),
       "manifest release 4294967297 is out of range"},
      {"ZipBomb", zip_fixture::build(withManifestEntry([&](auto& e) { e.content = zeros; })),
       "zip entry 'package.json' inflates to more than 250 times its stored size"},
      {"OversizedPart",
       zip_fixture::build(
           {{"package.json", manifest(kRelease)}, {kDiagramPart, std::string(70u << 20, ' ')}}),
       "zip entry 'dravnik/blockDiagram.json' inflates to more than 67108864 bytes"},
      {"LyingSize", zip_fixture::build(withManifestEntry([](auto& e) { e.declaredSize = 3; })),
       "zip entry 'package.json' inflates to more than 3 bytes"},
      {"NonUtf8EntryName", zip_fixture::build(withEntry({"a\xff.json", "x"})),
       "zip entry name that is not UTF-8"},
      {"NonUtf8Manifest", zip_fixture::build(package(manifest(kRelease) + " \"\xfe\"")),
       "manifest is not valid UTF-8"},
      {"DuplicateEntry", zip_fixture::build(withEntry({"package.json", manifest(kRelease)})),
       "zip entry 'package.json' appears twice"},
      {"DuplicateManifestKey",
       zip_fixture::build(package(R"({"release": 1, "release": 2, "parts": []})")),
       "JSON Exception: key \"release\" appears twice in one object"},
      {"ParentEntry", zip_fixture::build(withEntry({"../evil.json", "x"})),
       "zip entry name '../evil.json' leaves the package"},
      {"InnerParentEntry", zip_fixture::build(withEntry({"dravnik/../../evil.json", "x"})),
       "zip entry name 'dravnik/../../evil.json' leaves the package"},
      {"AbsoluteEntry", zip_fixture::build(withEntry({"/etc/evil", "x"})),
       "zip entry name '/etc/evil' leaves the package"},
      {"DriveEntry", zip_fixture::build(withEntry({"C:evil", "x"})),
       "zip entry name 'C:evil' leaves the package"},
      {"BackslashEntry", zip_fixture::build(withEntry({"..\\evil", "x"})),
       "zip entry name '..\\evil' leaves the package"},
      {"Zip64Entry", zip_fixture::build(withManifestEntry([](auto& e) { e.zip64 = true; })),
       "zip entry 'package.json' needs zip64, which packages do not use"},
      {"EncryptedEntry", zip_fixture::build(withManifestEntry([](auto& e) { e.flags = 1; })),
       "zip entry 'package.json' is encrypted"},
      {"UnsupportedCompression",
       zip_fixture::build(withManifestEntry([](auto& e) { e.method = 12; })),
       "zip entry 'package.json' uses the unsupported compression method 12"},
      {"ManifestNamedAsAPart",
       zip_fixture::build(package(manifest(
           kRelease, R"(, {"name": "/package.json", "contentType": "t",)"
                     R"( "relationshipType": "r", "parent": "/dravnik/blockDiagram.json"})"))),
       "'/package.json' cannot name a part"},
      {"MissingParent", zip_fixture::build(orphanPart()),
       "part '/extra.json' names the parent '/gone.json', which the package does not list"},
  };
  // Loaded once and reused for all the cases, so damage done by any refused load would carry over
  // into the later saves.
  std::unique_ptr<DKRootBD> diagram = dkModelPackage::loadBlockDiagram(good_);
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.name);
    write(bad_, c.bytes);
    // The first attempt loads the bad file as a new diagram, the second loads its parts into the
    // diagram that is already open. Both entry points must give the same message.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        if (attempt == 0) {
          dkModelPackage::loadBlockDiagram(bad_);
        } else {
          dkModelPackage::loadPackageParts(diagram.get(), bad_);
        }
        ADD_FAILURE() << "accepted";
      } catch (const dksPackageError& e) {
        expectMessage(e.what(), corrupt(c.error));
      }
    }
    // Saving and reloading after each refusal shows that the open diagram is still whole, with the
    // flags value 4 from kDiagram.
    dkModelPackage::saveBlockDiagram(diagram.get(), saved_);
    EXPECT_EQ(dkModelPackage::loadBlockDiagram(saved_)->getFlags(), 4u);
  }
}

TEST_F(HostilePackageTest, BoundsAreSettings) {
  write(bad_, zip_fixture::build(withEntry({"big.json", std::string(5000, 'x')})));
  dksPackageReadLimits limits;
  limits.maxPartBytes = 4000;
  EXPECT_NO_THROW(dksPackageReader(bad_, limits));  // not listed, so never inflated
  write(bad_, zip_fixture::build(package()));
  // The manifest is longer than 100 bytes and is read first, so the part bound is seen to apply to
  // it as well as to the listed parts.
  limits.maxPartBytes = 100;
  try {
    dksPackageReader reader(bad_, limits);
    ADD_FAILURE() << "accepted";
  } catch (const dksPackageError& e) {
    EXPECT_EQ(e.what(), corrupt("zip entry 'package.json' inflates to more than 100 bytes"));
  }
  limits = {};
  // One byte less than the diagram part needs. The bound in the message is the full total, so the
  // manifest inflated before it has used up none of it.
  limits.maxTotalBytes = kDiagram.size() - 1;
  try {
    dksPackageReader reader(bad_, limits);
    ADD_FAILURE() << "accepted";
  } catch (const dksPackageError& e) {
    EXPECT_EQ(e.what(), corrupt("zip entry 'dravnik/blockDiagram.json' inflates to more than " +
                                std::to_string(kDiagram.size() - 1) + " bytes"));
  }
  // Exactly the size of the diagram part is enough, although the manifest was inflated too. The
  // one name returned is that part, as the manifest is not counted among the parts.
  limits.maxTotalBytes = kDiagram.size();
  EXPECT_EQ(dksPackageReader(bad_, limits).getPartNames().size(), 1u);
}

}  // namespace
