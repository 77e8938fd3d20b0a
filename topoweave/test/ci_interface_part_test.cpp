/*
 * Tests how a diagram's component interfaces are written to and read from the componentInterfaces
 * part of a package file. The fixture registers the part handler and gives a test its own package
 * path, while helpers build a diagram from one JSON description and collect its interfaces through
 * a ComponentInterfaceMgr. Some tests call doSave and doLoad directly, between the begin and end
 * calls of the load-save service; others go through dkModelPackage and a real file. The app
 * manager holds both the root model and the interface manager, so comparing those pointers or
 * handles tells whether a load replaced them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_features_component_interfaces.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_package_model_io.h"
#include "dravnik/dk_package_writer.h"
#include "kf/zero/io/json_serializer.h"

namespace {

using dk::sysarch::design::ComponentInterfaceMgr;
namespace arch = dk::sysarchModel::arch;
namespace dsg = dk::sysarchModel::design;

// Yields two interfaces, plant/A and plant/A/B, from the two blocks of type 131; G has no type and
// gets none. Many expected counts below depend on this text, so a block or port added here changes
// them.
const char* const kDescription = R"({
  "name": "plant",
  "blocks": [
    {"name": "A", "type": 131,
     "inports": [{"name": "u1", "dataType": 0, "dims": [2, 3]}, {"name": "u2", "dataType": 8}],
     "outports": [{"name": "y", "dataType": 6, "busType": 2}],
     "blocks": [{"name": "B", "type": 131, "inports": ["b"], "outports": ["c"]}]},
    {"name": "G", "inputs": 1, "outputs": 1}
  ]
})";

// The manager is built over the diagram's own root model, so interfaces and architecture share one
// model. The returned reference is read back from the app manager, which holds the manager after
// the call, and not from the local pointer.
ComponentInterfaceMgr& attachMgr(DKRootBD* bd) {
  auto* app = bd->getAppMgr();
  auto made = std::make_unique<ComponentInterfaceMgr>(bd, app->getRootModel());
  app->setComponentInterfaceMgr(made);
  return *app->getComponentInterfaceMgr();
}

// Gives null both when the diagram has no app manager and when the app manager holds no interface
// manager. The pointer is borrowed and must not outlive that manager.
ComponentInterfaceMgr* mgrOf(const DKRootBD* bd) {
  auto* app = bd->getAppMgr();
  return app ? app->getComponentInterfaceMgr().get() : nullptr;
}

// Puts the descriptor's properties on one line, so a value lost or altered by a save and load
// shows up as a string difference.
std::wstring describeDescriptor(const dsg::Descriptor& d) {
  std::wostringstream out;
  out << d->getDataType()->getPrefix() << d->getDataType()->getName() << ' ' << d->getDims() << ' '
      << d->getSymDims() << ' ' << d->getUnit() << ' ' << d->getBusType() << ' ' << d->getDimsMode()
      << ' ' << d->getComplexity() << ' ' << d->getMessageMode();
  return out.str();
}

// Everything the interfaces of a diagram say, one line per element.
std::vector<std::wstring> describe(const ComponentInterfaceMgr& mgr) {
  std::vector<std::wstring> lines;
  // Lines follow the iteration order of the catalog. Tests compare whole vectors, so that order
  // has to be the same before and after a load.
  for (const dsg::ComponentInterface& i : mgr.getInterfaces()) {
    std::wostringstream head;
    // A top interface has no valid parent, and asking an invalid handle for its name is avoided by
    // printing a dash.
    head << i->getName() << " sid=" << i->getSID()
         << " parent=" << (i->getParent().isValid() ? i->getParent()->getName() : L"-")
         << " children=" << i->getChildren().size();
    // Both checksums are part of the text, so a round trip has to bring them back unchanged and
    // not merely the names and ports.
    for (auto w : i->getContentChecksum()) head << ' ' << w;
    for (auto w : i->getInterfaceChecksum()) head << ' ' << w;
    lines.push_back(head.str());
    for (const dsg::InputPort& p : i->getOwnedInputPorts())
      lines.push_back(L" in " + std::to_wstring(p->getIndex()) + L" " + p->getName() + L" " +
                      describeDescriptor(p->getDescriptor()));
    for (const dsg::OutputPort& p : i->getOwnedOutputPorts())
      lines.push_back(L" out " + std::to_wstring(p->getIndex()) + L" " + p->getName() + L" " +
                      describeDescriptor(p->getDescriptor()));
  }
  return lines;
}

// Looks at top-level elements only. The cast gives an invalid handle for an element of another
// type, which is how those are skipped.
std::size_t systemModelCount(const kf::zero::Model& model) {
  std::size_t n = 0;
  for (const kf::zero::Element& e : model->getTopLevelElements())
    if (kf::zero::dynamicCast<arch::SystemModel>(e).isValid()) ++n;
  return n;
}

// Owns the files and the handler registration of one test. The helpers leave the diagram with the
// caller, so a test can drop it before it loads the package again.
class InterfacePartTest : public ::testing::Test {
 protected:
  // The test name is part of the file name, which keeps the tests of this fixture from sharing a
  // package. A file left by an earlier run is removed first, so a test cannot read old content.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = ::testing::TempDir() + "ci_part_" + info->name() + ".dkpkg";
    std::remove(path_.c_str());
    DKXPartHandlerRegistry::registerHandler(
        std::make_shared<ComponentInterfaceMgr::InterfacePartHandler>());
  }
  // The handler is taken out by the same name that getHandlerName returns. The .src file is the
  // second package that SaveMatrix and LoadMatrix write; for other tests the removal finds nothing
  // and its result is ignored.
  void TearDown() override {
    DKXPartHandlerRegistry::unregisterHandler("componentInterfaces");
    std::remove(path_.c_str());
    std::remove((path_ + ".src").c_str());
  }

  // A diagram of kDescription with its interfaces built.
  std::unique_ptr<DKRootBD> makeDiagram() {
    std::unique_ptr<DKRootBD> bd = loadDiagramFromJson(kDescription);
    bd->getServices().getLoadSave().setBlockDiagramDescription(kDescription);
    // Without this flag doSave drops the part, as the "no component-interface flag" row of
    // SaveMatrix shows.
    bd->setFlags(DKRootBD::HAS_COMPONENT_INTERFACES);
    attachMgr(bd.get()).CollectInterfaces(bd.get());
    return bd;
  }

  // A package of kDescription whose componentInterfaces part is `part`.
  void writePackage(const std::string& part) {
    // There is no source package to copy from, so the file holds just the two parts written here.
    // The part text is stored as given, which lets tests plant content that a save would not
    // produce.
    dksPackageWriter w(path_, nullptr, DravnikVersion::getCurrent());
    w.writePart(dksContainerSupport::getBlockDiagramPartDefinition(), kDescription);
    w.writePart(ComponentInterfaceMgr::getDKXPartDefinition(), part);
    w.commit();
  }

  // Package file of the running test, set in SetUp and reused for repeated saves.
  std::string path_;
};

// Eight threads ask for the definition at once and must get the same address, so it is constructed
// a single time even when the first calls race.
TEST_F(InterfacePartTest, PartDefinitionIsBuiltOnceForEveryThread) {
  // Sized before the threads start, so the vector never reallocates and each thread writes only
  // its own slot. The join below makes those writes visible to the comparison.
  std::vector<const dksPartDefinition*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&seen, t] { seen[t] = &ComponentInterfaceMgr::getDKXPartDefinition(); });
  for (auto& t : threads) t.join();
  for (const auto* d : seen) EXPECT_EQ(d, seen[0]);
  const dksPartDefinition& d = *seen[0];
  EXPECT_EQ(d.getId(), "componentInterfaces");
  EXPECT_EQ(d.getPartName(), "/dravnik/componentInterfaces.json");
  EXPECT_EQ(d.getContentType(), "application/vnd.tarnwell.dravnik.componentInterfaces+json");
  const std::string suffix = "/dravnikModel/2014/relationships/componentInterfaces";
  const std::string& rel = d.getRelationshipType();
  // Guards the subtraction below: with a shorter string the unsigned difference would wrap around
  // and substr would throw instead of reporting a failed check.
  ASSERT_GT(rel.size(), suffix.size());
  EXPECT_EQ(rel.substr(rel.size() - suffix.size()), suffix);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  // What lies between scheme and suffix is left open.
  EXPECT_EQ(rel.rfind("http://", 0), 0u);
  // Compares addresses, so the parent must be the very definition object the container support
  // returns, not an equal copy.
  EXPECT_EQ(d.getParent(), &dksContainerSupport::getBlockDiagramPartDefinition());

  ComponentInterfaceMgr::InterfacePartHandler h;
  EXPECT_EQ(h.getHandlerName(), "componentInterfaces");
  EXPECT_EQ(h.getParentHandlerName(), "");
  ComponentInterfaceMgr::InterfacePartHandler copy(h);
  EXPECT_EQ(copy.getHandlerName(), "componentInterfaces");
}

// What doSave does to the part for each state of the diagram and the save.
TEST_F(InterfacePartTest, SaveMatrix) {
  {  // a package whose part the writer can keep
    // The content "OLD" differs from anything a real save writes, so finding it later proves that
    // the part came from this source package.
    dksPackageWriter w(path_ + ".src", nullptr, DravnikVersion::getCurrent());
    w.writePart(dksContainerSupport::getBlockDiagramPartDefinition(), "{}");
    w.writePart(ComponentInterfaceMgr::getDKXPartDefinition(), "OLD");
    w.commit();
  }
  // Outlives the loop, because the writers below receive a bare pointer to it.
  auto withPart = std::make_shared<dksPackageReader>(path_ + ".src");
  enum Outcome { kWritten, kKept, kDropped };
  // One row per reason. The dropped rows differ from the first row in a single condition, so each
  // shows that this condition alone is enough to drop the part. In the last row the diagram is
  // clean but there is no source part to keep, so it is written anyway.
  struct Case {
    const char* what;
    bool olderTarget, clearFlag, noMgr, noInterfaces, clean, sourceHasPart;
    Outcome outcome;
  } cases[] = {
      {"dirty diagram", false, false, false, false, false, true, kWritten},
      {"older target release", true, false, false, false, false, true, kDropped},
      {"no component-interface flag", false, true, false, false, false, true, kDropped},
      {"no component-interface manager", false, false, true, false, false, true, kDropped},
      {"empty interface catalog", false, false, false, true, false, true, kDropped},
      {"clean, source has the part", false, false, false, false, true, true, kKept},
      {"clean, source lacks the part", false, false, false, false, true, false, kWritten},
  };
  ComponentInterfaceMgr::InterfacePartHandler handler;
  const dksPartDefinition& part = ComponentInterfaceMgr::getDKXPartDefinition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, since the steps below damage the diagram in different ways.
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    if (c.noInterfaces) {
      // Removes both interfaces of the description, leaving a manager that is present but has an
      // empty catalog.
      bd->getAppMgr()->getComponentInterfaceMgr()->getInterfaces().erase(L"plant/A");
      bd->getAppMgr()->getComponentInterfaceMgr()->getInterfaces().erase(L"plant/A/B");
    }
    if (c.noMgr) bd->getAppMgr()->getComponentInterfaceMgr().reset();
    if (c.clearFlag) bd->setFlags(0);
    bd->getServices().getEditParams().setBlockDiagramPartDirty(!c.clean);

    dksPackageWriter writer(path_, c.sourceHasPart ? withPart.get() : nullptr,
                            DravnikVersion::getCurrent());
    // Planted so that doing nothing fails in every row: a drop has to remove it, a keep has to put
    // "OLD" in its place, and a write has to replace it with the interfaces.
    writer.writePart(part, "STALE");
    // The target is one release below the current one, the nearest that counts as older.
    dkSaveOptions options(c.olderTarget
                              ? DravnikVersion(DravnikVersion::getCurrent().getRelease() - 1)
                              : DravnikVersion::getCurrent());
    options.setPackageWriter(&writer);
    // doSave finds the writer through the options given here, so it has to run between beginSave
    // and endSave. The result is looked up in the writer itself, which is not committed.
    bd->getServices().getLoadSave().beginSave(&options);
    handler.doSave(bd.get());
    bd->getServices().getLoadSave().endSave();

    const dksStoredPart* stored = writer.findPart(part.getPartName());
    switch (c.outcome) {
      case kDropped:
        EXPECT_EQ(stored, nullptr);
        break;
      case kKept:
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->content, "OLD");
        break;
      case kWritten: {
        ASSERT_NE(stored, nullptr);
        // Neither "STALE" nor "OLD" contains this name, so the text must come from the diagram's
        // interfaces.
        EXPECT_NE(stored->content.find("plant/A/B"), std::string::npos);
        EXPECT_NE(stored->content.find('\n'), std::string::npos) << "pretty-printed";
        EXPECT_EQ(stored->contentType, part.getContentType());
        break;
      }
    }
  }
}

// What doLoad does for each state of the switch, the diagram and the package.
TEST_F(InterfacePartTest, LoadMatrix) {
  {
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    // Marked dirty so that the save writes the part from the diagram.
    bd->getServices().getEditParams().setBlockDiagramPartDirty(true);
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
  const std::string withoutPart = path_ + ".src";
  {
    // Same diagram description but no interface part. It uses the .src path so that TearDown
    // removes it.
    dksPackageWriter w(withoutPart, nullptr, DravnikVersion::getCurrent());
    w.writePart(dksContainerSupport::getBlockDiagramPartDefinition(), kDescription);
    w.commit();
  }
  // With the switch at 0 the flags stay as they were. With it on, the bit of value 4 is set when
  // suppression is 0 and cleared when it is not, and other bits stay: in the last row 4 | 1
  // becomes 1. The manager is replaced only when the switch is on and the part exists, whatever
  // the suppression.
  struct Case {
    const char* what;
    int feature;
    bool packageHasPart;
    std::int32_t suppression;
    std::uint32_t flagsBefore;
    std::uint32_t flagsAfter;
    bool replaced;
  } cases[] = {
      {"switch off", 0, true, 0, 0, 0, false}, {"switch off, flag kept", 0, true, 0, 4, 4, false},
      {"no part", 1, false, 0, 0, 4, false},   {"no part, suppressed", 1, false, 1, 4, 0, false},
      {"part", 1, true, 0, 0, 4, true},        {"part, suppressed", 2, true, 7, 4 | 1, 1, true},
  };
  ComponentInterfaceMgr::InterfacePartHandler handler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DkTestingHookOverride feature(DKFEAT_ComponentInterfacesFeat, c.feature);
    // No manager is attached here, so a manager found after doLoad can only be one that the load
    // created.
    std::unique_ptr<DKRootBD> bd = loadDiagramFromJson(kDescription);
    bd->setFlags(c.flagsBefore);
    bd->getServices().setComponentInterfaceSuppression(c.suppression);
    // The model handle keeps the old root model alive, so a new manager
    // cannot be told apart by address alone.
    kf::zero::Model before = bd->getAppMgr()->getRootModel();
    // Taken after the override and before hasPart, so the check below allows exactly one read of
    // the switch for hasPart and doLoad together.
    std::uint64_t accesses = DKFEAT_ComponentInterfacesFeat.getAccessCount();
    dksPackageReader reader(c.packageHasPart ? path_ : withoutPart);
    bd->getServices().getLoadSave().beginLoad(&reader);
    EXPECT_EQ(ComponentInterfaceMgr::InterfacePartHandler::hasPart(bd.get()), c.packageHasPart);
    handler.doLoad(bd.get());
    bd->getServices().getLoadSave().endLoad();

    EXPECT_EQ(DKFEAT_ComponentInterfacesFeat.getAccessCount(), accesses + 1);
    EXPECT_EQ(bd->getFlags(), c.flagsAfter);
    EXPECT_EQ(!(bd->getAppMgr()->getRootModel() == before), c.replaced);
    ComponentInterfaceMgr* mgr = mgrOf(bd.get());
    if (c.replaced) {
      ASSERT_NE(mgr, nullptr);
      EXPECT_EQ(mgr->getInterfaces().size(), 2u);
      // The loaded manager and the app manager must share one model. A second copy would let the
      // architecture and the interfaces drift apart.
      EXPECT_TRUE(mgr->getInterfaceModel() == bd->getAppMgr()->getRootModel());
      EXPECT_EQ(systemModelCount(mgr->getInterfaceModel()), 1u);
    } else {
      EXPECT_EQ(mgr, nullptr);
    }
  }
}

// Each text makes the load throw, and the diagram must keep its app manager and interfaces. This
// requires the part to be read in full before anything of the diagram is exchanged.
TEST_F(InterfacePartTest, CorruptPartLeavesTheOldManager) {
  const char* parts[] = {"{not json", "[]", R"({"format": "something else"})", ""};
  for (const char* text : parts) {
    SCOPED_TRACE(text);
    writePackage(text);
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    auto* before = bd->getAppMgr();
    ComponentInterfaceMgr* mgrBefore = mgrOf(bd.get());
    EXPECT_ANY_THROW(dkModelPackage::loadPackageParts(bd.get(), path_));
    EXPECT_EQ(bd->getAppMgr(), before);
    EXPECT_EQ(mgrOf(bd.get()), mgrBefore);
    EXPECT_EQ(mgrBefore->getInterfaces().size(), 2u);
    // The reader must be detached on the error path too; otherwise the diagram would keep a
    // pointer to a reader that is gone.
    EXPECT_EQ(bd->getServices().getLoadSave().getPackageReader(), nullptr);
  }
}

// A well-formed part whose system model can serve no architecture (no model
// catalog, no root graph) is refused before anything is replaced.
TEST_F(InterfacePartTest, HollowSystemModelLeavesTheDiagramAsItWas) {
  std::string hollow;
  {
    kf::zero::Model model = kf::zero::Model::create();
    // A bare system model: the serialized text is well formed, so the refusal comes from checking
    // the content and not from parsing.
    arch::SystemModel::create(model, kf::zero::nilUuid());
    kf::zero::io::JSONSerializer serializer;
    serializer.serialize(model, kf::zero::io::SerializationOutput::forUTF8String(hollow));
  }
  writePackage(hollow);
  std::unique_ptr<DKRootBD> bd = makeDiagram();
  auto* before = bd->getAppMgr();
  ComponentInterfaceMgr* mgrBefore = mgrOf(bd.get());
  const std::vector<std::wstring> described = describe(*mgrBefore);
  // Caught by hand because the message is compared as well. An exception of another type leaves
  // the test body and fails it.
  try {
    dkModelPackage::loadPackageParts(bd.get(), path_);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "The componentInterfaces part holds a system model without a model catalog or "
                 "root graph.");
  }
  EXPECT_EQ(bd->getAppMgr(), before);
  EXPECT_EQ(mgrOf(bd.get()), mgrBefore);
  EXPECT_EQ(describe(*mgrBefore), described);
  EXPECT_TRUE(before->getArchitecture()->getSystemModel()->getRootGraph().isValid());
}

// Save, load, save again: the interfaces come back the same each time, the
// stored model holds one system model, and unchanged blocks keep them.
TEST_F(InterfacePartTest, InterfacesSurviveRepeatedRoundTripsThroughAFile) {
  std::vector<std::wstring> expected;
  {
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    expected = describe(*mgrOf(bd.get()));
    // Two head lines, three port lines for A (u1, u2, y) and two for B (b, c) make seven. The
    // check keeps the later comparisons from passing on empty lists.
    ASSERT_EQ(expected.size(), 7u);
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
  // Each round loads what the round before saved, so a change that adds up, such as one more
  // system model per save, shows by the third.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<DKRootBD> bd = dkModelPackage::loadBlockDiagram(path_);
    ComponentInterfaceMgr* mgr = mgrOf(bd.get());
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(bd->hasComponentInterfaces());
    EXPECT_EQ(describe(*mgr), expected);
    EXPECT_EQ(systemModelCount(mgr->getInterfaceModel()), 1u);
    DKBlock* a = bd->getTopGraph()->findBlock(L"A");
    // A valid result means the loaded interface still matches the block. For a changed block the
    // same call returns null, as RebuiltChildInterfaceIsStoredOnce shows.
    EXPECT_TRUE(mgr->UpdateAndFetchInterface(bd.get(), a).isValid());
    mgr->CollectInterfaces(bd.get());
    // Collecting over unchanged blocks must not mark the diagram as edited, or merely opening it
    // would lead to a new part on the next save.
    EXPECT_FALSE(bd->getServices().getEditParams().isBlockDiagramPartDirty());
    // The loaded design ports stand for this diagram's tool ports again.
    dsg::ComponentInterface ia = mgr->getInterface(a);
    EXPECT_TRUE(mgr->getModeledPort(a->getInputPort(1)) == ia->getOwnedInputPorts().at(1));
    EXPECT_TRUE(mgr->getModeledPort(a->getOutputPort(0)) == ia->getOwnedOutputPorts().at(0));
    // Forces the part to be written again. A clean diagram would keep the stored part, and the
    // later rounds would test nothing new.
    bd->getServices().getEditParams().setBlockDiagramPartDirty(true);
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
}

// Rebuilding an inner interface must replace the old one under its parent. If the old child stayed
// in the list, A would have two children named plant/A/B, and both would be stored.
TEST_F(InterfacePartTest, RebuiltChildInterfaceIsStoredOnce) {
  {
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    ComponentInterfaceMgr* mgr = mgrOf(bd.get());
    DKBlock* inner = bd->getTopGraph()->findBlock(L"A")->getSubsystemGraph()->findBlock(L"B");
    bd->getServices().getInterfaceSupport().touch(inner, dkComponentInterfaceSupport::kContent);
    // The touched content no longer matches, so the fetch returns null; the collection that
    // follows builds the interface again and ties it to its parent.
    EXPECT_TRUE(mgr->UpdateAndFetchInterface(bd.get(), inner).isNull());
    mgr->CollectInterfaces(bd.get());
    dsg::ComponentInterface ia = mgr->getInterfaces().find(L"plant/A");
    dsg::ComponentInterface ib = mgr->getInterfaces().find(L"plant/A/B");
    ASSERT_TRUE(ib.isValid());
    EXPECT_TRUE(ib->getParent() == ia);
    ASSERT_EQ(ia->getChildren().toVector().size(), 1u);
    EXPECT_TRUE(ia->getChildren().at(0) == ib);
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
  std::unique_ptr<DKRootBD> bd = dkModelPackage::loadBlockDiagram(path_);
  ComponentInterfaceMgr* mgr = mgrOf(bd.get());
  EXPECT_EQ(mgr->getInterfaces().size(), 2u);
  dsg::ComponentInterface ia = mgr->getInterfaces().find(L"plant/A");
  ASSERT_EQ(ia->getChildren().toVector().size(), 1u);
  EXPECT_EQ(ia->getChildren().at(0)->getName(), L"plant/A/B");
}

// A dropped parent interface leaves nothing behind that the stored part
// refers to: the child is stored and read back without a parent.
TEST_F(InterfacePartTest, DroppedParentInterfaceIsNotStored) {
  {
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    ComponentInterfaceMgr* mgr = mgrOf(bd.get());
    DKBlock* a = bd->getTopGraph()->findBlock(L"A");
    // A stops being eligible while its child B stays so. The sequence init, fetch, collect then
    // drops plant/A and leaves B as an interface without a parent.
    bd->getServices().getInterfaceSupport().setEligible(a, false);
    mgr->init();
    EXPECT_TRUE(mgr->UpdateAndFetchInterface(bd.get(), a).isNull());
    mgr->CollectInterfaces(bd.get());
    ASSERT_EQ(mgr->getInterfaces().size(), 1u);
    EXPECT_FALSE(mgr->getInterfaces().find(L"plant/A/B")->getParent().isValid());
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
  std::unique_ptr<DKRootBD> bd = dkModelPackage::loadBlockDiagram(path_);
  ComponentInterfaceMgr* mgr = mgrOf(bd.get());
  ASSERT_EQ(mgr->getInterfaces().size(), 1u);
  dsg::ComponentInterface ib = mgr->getInterfaces().find(L"plant/A/B");
  ASSERT_TRUE(ib.isValid());
  EXPECT_FALSE(ib->getParent().isValid());
  std::size_t topLevelInterfaces = 0;
  for (const kf::zero::Element& e : mgr->getInterfaceModel()->getTopLevelElements())
    if (kf::zero::dynamicCast<dsg::ComponentInterface>(e).isValid()) ++topLevelInterfaces;
  // B is in the catalog, yet no interface sits at the top level of the loaded model, so the child
  // did not end up there when it lost its parent.
  EXPECT_EQ(topLevelInterfaces, 0u);
}

TEST_F(InterfacePartTest, PackageWithTrailingEmptySystemModelKeepsItsInterfaces) {
  {
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    // An empty system model after the one holding the interfaces, as a
    // package stored by a loader that kept its fresh architecture has.
    dk::sysarch::Architecture extra(mgrOf(bd.get())->getInterfaceModel());
    // Confirms the setup: the extra architecture has added a second system model to the shared
    // model. The load must still find the two interfaces in the first one.
    ASSERT_EQ(systemModelCount(mgrOf(bd.get())->getInterfaceModel()), 2u);
    bd->getServices().getEditParams().setBlockDiagramPartDirty(true);
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
  std::unique_ptr<DKRootBD> bd = dkModelPackage::loadBlockDiagram(path_);
  EXPECT_EQ(mgrOf(bd.get())->getInterfaces().size(), 2u);
}

// Nothing is edited between load and save, so the part read from the file afterwards must equal
// the first text exactly.
TEST_F(InterfacePartTest, UnchangedDiagramKeepsItsStoredPart) {
  {
    std::unique_ptr<DKRootBD> bd = makeDiagram();
    dkModelPackage::saveBlockDiagram(bd.get(), path_);
  }
  std::string first =
      dksPackageReader(path_).readPart(ComponentInterfaceMgr::getDKXPartDefinition());
  std::unique_ptr<DKRootBD> bd = dkModelPackage::loadBlockDiagram(path_);
  dkModelPackage::saveBlockDiagram(bd.get(), path_);
  EXPECT_EQ(dksPackageReader(path_).readPart(ComponentInterfaceMgr::getDKXPartDefinition()), first);
}

}  // namespace
