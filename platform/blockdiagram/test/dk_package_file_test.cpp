/*
 * Tests packages at two levels: parts written and read directly through dksPackageWriter and
 * dksPackageReader, and whole diagrams saved and loaded through dkModelPackage with part handlers
 * registered. The fixture gives each test a package path of its own and removes that file before
 * and after. The handler registry is shared by the whole process, so a test that registers
 * handlers also unregisters them, or later tests would run them too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_package_helper.h"
#include "dravnik/dk_package_model_io.h"
#include "dravnik/dk_package_part_handler.h"
#include "dravnik/dk_package_reader.h"
#include "dravnik/dk_package_writer.h"

namespace {

const dksPartDefinition& root() { return dksContainerSupport::getBlockDiagramPartDefinition(); }

// Built on first use and never moved, so the definition and the parent pointer in it stay valid
// for every writer and handler that uses them.
const dksPartDefinition& extra() {
  static const dksPartDefinition d("extra", "/dravnik/extra.json", "application/json",
                                   "http://example.test/rel/extra", &root());
  return d;
}

class PackageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is part of the file name, so two tests do not meet in one file. A leftover
    // from an earlier run is removed before the test starts.
    path_ = ::testing::TempDir() + "dk_package_" + info->name() + ".dkpkg";
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // With no source, the package holds exactly these two parts, the root first, since commit
  // refuses a package without one.
  void writePackage(const std::string& extraContent) {
    dksPackageWriter w(path_, nullptr, DravnikVersion::getCurrent());
    w.writePart(root(), "{\"name\": \"m\"}");
    w.writePart(extra(), extraContent);
    w.commit();
  }

  std::string path_;
};

TEST_F(PackageFileTest, WrittenPartsReadBackWithTheirDescription) {
  // The last two bytes are one UTF-8 character outside ASCII; they must come back unchanged.
  writePackage("payload \xC3\xA9");
  dksPackageReader r(path_);
  // The names are expected in the order in which the parts were written.
  EXPECT_EQ(r.getPartNames(),
            (std::vector<std::string>{"/dravnik/blockDiagram.json", "/dravnik/extra.json"}));
  EXPECT_TRUE(r.hasPart(extra()));
  EXPECT_EQ(dksPackageHelper::reader::partToString(&r, extra()), "payload \xC3\xA9");
  const dksStoredPart* p = r.findPart("/dravnik/extra.json");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->contentType, "application/json");
  EXPECT_EQ(p->relationshipType, "http://example.test/rel/extra");
  EXPECT_EQ(p->parentName, "/dravnik/blockDiagram.json");
  EXPECT_EQ(r.getSavedVersion(), DravnikVersion::getCurrent());
}

TEST_F(PackageFileTest, KeepCopiesFromTheSourceAndDropLeavesOut) {
  writePackage("old");
  // Stays open over the whole loop. Each case writes to a different file, so the source is the
  // same for all of them.
  auto source = std::make_unique<dksPackageReader>(path_);
  // The steps a case asks for run in the order write, keep, drop. expectKept is compared only when
  // the case keeps.
  struct Case {
    const char* what;
    bool write, keep, drop;
    bool expectKept;
    const char* expected;  // null: part absent
  } cases[] = {
      {"keep", false, true, false, true, "old"},
      {"write", true, false, false, false, "new"},
      {"write then keep", true, true, false, true, "old"},
      {"keep then drop", false, true, true, true, nullptr},
      {"nothing", false, false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = path_ + ".out";
    dksPackageWriter w(out, source.get(), DravnikVersion::getCurrent());
    // Each case needs a root part, or commit would refuse the package before the extra part could
    // be looked at.
    w.writePart(root(), "{}");
    if (c.write) w.writePart(extra(), "new");
    // In "write then keep" the stored part replaces the one just written, hence "old".
    if (c.keep) {
      EXPECT_EQ(w.keepPart(extra()), c.expectKept);
    }
    if (c.drop) w.dropPart(extra());
    w.commit();
    dksPackageReader r(out);
    // In "nothing" the source has the part, yet it is absent: without a call to keepUntouchedParts
    // the writer carries nothing over by itself.
    if (c.expected == nullptr) {
      EXPECT_FALSE(r.hasPart(extra()));
      EXPECT_THROW(r.readPart(extra()), std::out_of_range);
    } else {
      EXPECT_EQ(r.readPart(extra()), c.expected);
    }
    std::remove(out.c_str());
  }
  // Never committed, so no file appears under this name.
  dksPackageWriter noSource(path_ + ".x", nullptr, DravnikVersion::getCurrent());
  EXPECT_FALSE(noSource.keepPart(extra()));
}

TEST_F(PackageFileTest, FailedCommitLeavesTheFileUntouched) {
  writePackage("kept");
  dksPackageWriter orphan(path_, nullptr, DravnikVersion::getCurrent());
  // The parent of this part is never written, so commit refuses before it creates a temporary
  // file, and the package from writePackage stays as it was.
  orphan.writePart(extra(), "orphan");
  EXPECT_THROW(orphan.commit(), dksPackageError);
  EXPECT_EQ(dksPackageReader(path_).readPart(extra()), "kept");
  // Without its leading slash this name is that of the manifest entry, which no part may take.
  EXPECT_THROW(orphan.writePart(dksPartDefinition("m", "/package.json", "", "", &root()), ""),
               std::invalid_argument);
}

TEST_F(PackageFileTest, UnreadableFilesFailWithTheirName) {
  EXPECT_THROW(dksPackageReader(path_ + ".missing"), dksPackageError);
  {
    // The scope closes the stream, so the text is on disk before the reader opens the file. At 25
    // bytes it is longer than a bare zip end record of 22, so its length alone does not give it
    // away.
    std::ofstream junk(path_, std::ios::binary);
    junk << "this is not a zip archive";
  }
  try {
    dksPackageReader r(path_);
    FAIL() << "read a corrupt package";
  } catch (const dksPackageError& e) {
    EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
  }
}

TEST_F(PackageFileTest, ACommitIntoAFolderThatDoesNotExistNamesThePackage) {
  const std::string path = ::testing::TempDir() + "no_such_folder/p.dkpkg";
  dksPackageWriter w(path, nullptr, DravnikVersion::getCurrent());
  w.writePart(root(), "{}");
  try {
    w.commit();
    FAIL() << "committed into a folder that does not exist";
  } catch (const dksPackageError& e) {
    // The temporary file cannot be created in a missing folder, so FileReplacement throws this
    // text and commit passes it on as dksPackageError. The exact comparison shows that the
    // temporary name does not leak into the message.
    EXPECT_EQ(std::string(e.what()), "Cannot write '" + path + "'.");
  }
}

// Records what the tool asked of it and writes one part.
class RecordingHandler : public DKXPartHandler {
 public:
  // The log is not owned; it must outlive the handler's last call.
  RecordingHandler(std::string name, std::string parent, std::vector<std::string>* log)
      : DKXPartHandler(std::move(name), std::move(parent)), log_(log) {}
  void doLoad(DKRootBD* diagram) const override {
    dksPackageReader* r = diagram->getServices().getLoadSave().getPackageReader();
    // Adds the content of the extra part when the package has it, so the log also shows what each
    // handler could see while loading.
    log_->push_back("load " + getHandlerName() +
                    (r && r->hasPart(extra()) ? " " + r->readPart(extra()) : ""));
  }
  void doSave(DKRootBD* diagram) const override {
    log_->push_back("save " + getHandlerName());
    const dkSaveOptions* o = diagram->getServices().getLoadSave().getSaveOptions();
    // Only the child writes, and the save options that lead to the writer are there while the save
    // runs.
    if (getHandlerName() == "child") o->getPackageWriter()->writePart(extra(), "from child");
  }

 private:
  std::vector<std::string>* log_;
};

TEST_F(PackageFileTest, HandlersRunParentFirstOnSaveAndLoad) {
  std::vector<std::string> log;
  // The child is registered before its parent, so the order expected below cannot come from the
  // order of registration.
  DKXPartHandlerRegistry::registerHandler(
      std::make_shared<RecordingHandler>("child", "parent", &log));
  DKXPartHandlerRegistry::registerHandler(std::make_shared<RecordingHandler>("parent", "", &log));

  DKDiagramBuilder b(L"model");
  b.addSubsystem(b.top(), L"A", {L"u"}, {L"y"});
  std::unique_ptr<DKRootBD> bd = b.finish();
  bd->getServices().getEditParams().setBlockDiagramPartDirty(true);
  dkModelPackage::saveBlockDiagram(bd.get(), path_);
  // A successful save clears the dirty flag and the save options, but leaves a stored package
  // behind.
  EXPECT_FALSE(bd->getServices().getEditParams().isBlockDiagramPartDirty());
  EXPECT_EQ(bd->getServices().getLoadSave().getSaveOptions(), nullptr);
  ASSERT_NE(bd->getServices().getLoadSave().getStoredPackage(), nullptr);

  std::unique_ptr<DKRootBD> loaded = dkModelPackage::loadBlockDiagram(path_);
  EXPECT_EQ(loaded->getName(), L"model");
  // The handlers read through the package reader during the load; afterwards it must be gone.
  EXPECT_EQ(loaded->getServices().getLoadSave().getPackageReader(), nullptr);
  // The parent loads first and still sees what the child wrote, because the package is complete by
  // then.
  EXPECT_EQ(log, (std::vector<std::string>{"save parent", "save child", "load parent from child",
                                           "load child from child"}));
  EXPECT_TRUE(DKXPartHandlerRegistry::unregisterHandler("child"));
  EXPECT_TRUE(DKXPartHandlerRegistry::unregisterHandler("parent"));
  // A name that is no longer registered gives false.
  EXPECT_FALSE(DKXPartHandlerRegistry::unregisterHandler("parent"));
}

// A part that no handler owns is carried through a load and save unchanged.
TEST_F(PackageFileTest, PartsNoHandlerOwnsSurviveALoadAndSave) {
  // No handler is registered in this test, so nothing in the load or save knows the extra part.
  writePackage("notes of another tool");
  std::unique_ptr<DKRootBD> bd = dkModelPackage::loadBlockDiagram(path_);
  bd->getServices().getEditParams().setBlockDiagramPartDirty(true);
  dkModelPackage::saveBlockDiagram(bd.get(), path_);
  dksPackageReader r(path_);
  // Ends the test if the part was lost, before `p` is dereferenced below.
  ASSERT_TRUE(r.hasPart(extra()));
  EXPECT_EQ(r.readPart(extra()), "notes of another tool");
  const dksStoredPart* p = r.findPart("/dravnik/extra.json");
  // The description has to survive along with the content, including the parent, which commit
  // checks by name.
  EXPECT_EQ(p->contentType, "application/json");
  EXPECT_EQ(p->relationshipType, "http://example.test/rel/extra");
  EXPECT_EQ(p->parentName, "/dravnik/blockDiagram.json");
}

// Fails in the middle of a save, after the package file already exists from an earlier one.
class ThrowingHandler : public DKXPartHandler {
 public:
  ThrowingHandler() : DKXPartHandler("throwing", "") {}
  void doLoad(DKRootBD*) const override {}
  void doSave(DKRootBD*) const override { throw std::runtime_error("cannot save"); }
};

TEST_F(PackageFileTest, FailingHandlerLeavesTheStoredFile) {
  DKDiagramBuilder b(L"model");
  std::unique_ptr<DKRootBD> bd = b.finish();
  // Saved before the throwing handler is registered, so this one succeeds and leaves a good file
  // to compare with.
  dkModelPackage::saveBlockDiagram(bd.get(), path_);
  DKXPartHandlerRegistry::registerHandler(std::make_shared<ThrowingHandler>());
  bd->getServices().getEditParams().setBlockDiagramPartDirty(true);
  EXPECT_THROW(dkModelPackage::saveBlockDiagram(bd.get(), path_), std::runtime_error);
  // Follows the throwing save directly, so the handler does not stay in the registry for later
  // tests.
  DKXPartHandlerRegistry::unregisterHandler("throwing");
  // The flag stays set, since the change has not been stored, while the save options are cleared
  // even when the save ends in an exception.
  EXPECT_TRUE(bd->getServices().getEditParams().isBlockDiagramPartDirty());
  EXPECT_EQ(bd->getServices().getLoadSave().getSaveOptions(), nullptr);
  // The one part is the block diagram from the first save.
  EXPECT_EQ(dksPackageReader(path_).getPartNames().size(), 1u);
}

}  // namespace
