/*
 * Checks how component interfaces are built, dropped and rebuilt as the blocks of a diagram
 * change. Each test works on the small diagram the fixture makes, where the support object
 * computes a block's checksums and the manager keeps the interfaces. UpdateAndFetchInterface
 * examines one block, records its checksums and drops an interface that no longer fits;
 * CollectInterfaces then builds the missing ones and marks the diagram part as changed. The two
 * calls share the recorded checksums, the bdDirty flag and the design-port cache. Recorded
 * checksums stay until init or reset, so one of these has to run before changed values can be
 * recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_package_diagram_services.h"

namespace {

using dk::sysarch::design::ComponentInterfaceMgr;
namespace dsg = dk::sysarchModel::design;
using Support = dkComponentInterfaceSupport;

// A diagram "m" with a subsystem A (inports u1, u2; outport y) holding a
// subsystem B (inport b; no outport), and a plain gain block G.
class InterfaceMgrTest : public ::testing::Test {
 protected:
  // UpdateMatrix also calls this directly, once per row, so every member has to be assigned anew
  // here. Assigning bd destroys the previous diagram, after which block pointers from the earlier
  // round must not be used.
  void SetUp() override {
    DKDiagramBuilder b(L"m");
    a = b.addSubsystem(b.top(), L"A", {L"u1", L"u2"}, {L"y"});
    inner = b.addSubsystem(a->getSubsystemGraph(), L"B", {L"b"}, {});
    gain = b.addBlock(b.top(), L"G", DK_PLAIN_BLOCK, 1, 1);
    bd = b.finish();
    // Without this flag the manager leaves the diagram alone, and every test that expects an
    // interface would fail.
    bd->setFlags(DKRootBD::HAS_COMPONENT_INTERFACES);
    auto* app = bd->getAppMgr();
    ASSERT_NE(app, nullptr);
    auto made = std::make_unique<ComponentInterfaceMgr>(bd.get(), app->getRootModel());
    // The unique_ptr is passed as a named variable, so the manager is read back from the
    // application manager and not from made, which may have given up its object.
    app->setComponentInterfaceMgr(made);
    mgr = app->getComponentInterfaceMgr().get();
  }

  Support& support() { return bd->getServices().getInterfaceSupport(); }
  bool partDirty() { return bd->getServices().getEditParams().isBlockDiagramPartDirty(); }
  void clearPartDirty() { bd->getServices().getEditParams().setBlockDiagramPartDirty(false); }
  std::size_t descriptorCount() {
    return mgr->getModelCatalog()->getOwnedDescriptorCatalog()->getOwnedDescriptors().size();
  }

  // Owns the diagram. The raw pointers below are used only while this diagram lives.
  std::unique_ptr<DKRootBD> bd;
  DKBlock* a = nullptr;
  DKBlock* inner = nullptr;
  DKBlock* gain = nullptr;
  ComponentInterfaceMgr* mgr = nullptr;
};

TEST_F(InterfaceMgrTest, DiagramWithoutTheFlagIsLeftAlone) {
  bd->setFlags(0);
  EXPECT_TRUE(mgr->UpdateAndFetchInterface(bd.get(), a).isNull());
  mgr->CacheComponentHierarchy(bd.get());
  mgr->CollectInterfaces(bd.get());
  EXPECT_TRUE(mgr->getInterfaces().isEmpty());
  EXPECT_FALSE(partDirty());
  EXPECT_EQ(support().getChangeNoticeCount(), 0u);
  // No checksums were recorded for A, so the lookup has to throw. The message is compared too, so
  // a different container or lookup must keep this exact text.
  try {
    mgr->getInterfaceCandidateCS(a);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key");
  }
}

TEST_F(InterfaceMgrTest, CollectBuildsOneInterfacePerEligibleBlock) {
  mgr->CollectInterfaces(bd.get());
  // A and B are eligible and the gain block G is not, which gives two interfaces from three
  // blocks.
  EXPECT_EQ(mgr->getInterfaces().size(), 2u);
  dsg::ComponentInterface ia = mgr->getInterface(a);
  ASSERT_TRUE(ia.isValid());
  EXPECT_FALSE(mgr->IsInterfaceAvailable(gain));
  EXPECT_EQ(ia->getName(), L"m/A");
  EXPECT_EQ(ia->getSID(), a->getSID());
  // The checksums are computed afresh from the block and compared with two places: the interface,
  // which stores the plain words, and the manager's record, a tuple with content at position 0 and
  // interface at position 1.
  dkInterfaceChecksumRecords cs = support().computeChecksums(a);
  EXPECT_EQ(ia->getContentChecksum(), cs.content.value.words);
  EXPECT_EQ(ia->getInterfaceChecksum(), cs.interface.value.words);
  EXPECT_EQ(ia->getParameterChecksum(), cs.parameter.value.words);
  EXPECT_EQ(std::get<1>(mgr->getInterfaceCandidateCS(a)), cs.interface.value);

  auto inputs = ia->getOwnedInputPorts().toVector();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0]->getName(), L"u1");
  EXPECT_EQ(inputs[1]->getName(), L"u2");
  EXPECT_EQ(inputs[1]->getIndex(), 1);
  EXPECT_EQ(inputs[0]->getType(), dsg::PortType::Input);
  auto outputs = ia->getOwnedOutputPorts().toVector();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0]->getName(), L"y");
  EXPECT_EQ(outputs[0]->getType(), dsg::PortType::Output);
  EXPECT_TRUE(ia->getOwnedControlPorts().isEmpty());
  EXPECT_TRUE(ia->getOwnedLeftConnectionPorts().isEmpty());
  EXPECT_EQ(descriptorCount(), 4u);  // three of A, one of B

  EXPECT_TRUE(mgr->getModeledPort(a->getInputPort(1)) == inputs[1]);
  EXPECT_TRUE(mgr->getModeledPort(a->getOutputPort(0)) == outputs[0]);
  // A port of a block without an interface gives a null result, and so does a null port. This
  // differs from getInterface, which throws on null.
  EXPECT_TRUE(mgr->getModeledPort(gain->getInputPort(0)).isNull());
  EXPECT_TRUE(mgr->getModeledPort(nullptr).isNull());

  // Parent and children follow the block hierarchy.
  dsg::ComponentInterface ib = mgr->getInterface(inner);
  ASSERT_TRUE(ib.isValid());
  EXPECT_TRUE(ib->getParent() == ia);
  EXPECT_EQ(ia->getChildren().size(), 1u);
  EXPECT_TRUE(ia->getChildren().at(0) == ib);

  EXPECT_TRUE(partDirty());
  // Two interfaces were built, yet there is one notice: it is sent per pass, not per interface.
  EXPECT_EQ(support().getChangeNoticeCount(), 1u);
  EXPECT_FALSE(mgr->bdDirty());
}

TEST_F(InterfaceMgrTest, CollectWithNothingNewDoesNotMarkThePart) {
  mgr->CollectInterfaces(bd.get());
  clearPartDirty();
  dsg::ComponentInterface before = mgr->getInterface(a);
  // The second pass finds both interfaces current. The notice count stays at 1 from the first
  // pass, the handle is the same, and B is not added to A's children a second time.
  mgr->CollectInterfaces(bd.get());
  EXPECT_FALSE(partDirty());
  EXPECT_EQ(support().getChangeNoticeCount(), 1u);
  EXPECT_TRUE(mgr->getInterface(a) == before);
  EXPECT_EQ(mgr->getInterface(a)->getChildren().size(), 1u);
}

// What UpdateAndFetchInterface does to a block with a built interface after
// one kind of change, and what the next CollectInterfaces does.
TEST_F(InterfaceMgrTest, UpdateMatrix) {
  // Each value stands for one change made to A between two passes. The three checksum kinds are
  // separate rows because a difference in any one of them must be enough to drop the interface.
  enum Change { kNone, kContent, kInterface, kParameter, kIneligible };
  struct Case {
    const char* what;
    Change change;
    bool keeps;    // the interface is returned and stays
    bool rebuilt;  // the next CollectInterfaces makes a new one
  } cases[] = {
      {"unchanged", kNone, true, false},
      {"content changed", kContent, false, true},
      {"interface changed", kInterface, false, true},
      {"parameters changed", kParameter, false, true},
      {"no longer eligible", kIneligible, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    mgr->CollectInterfaces(bd.get());
    clearPartDirty();
    // The first pass recorded checksums for A, and a recorded entry is not replaced. Without init,
    // the check of the recorded content checksum further down would still see the value from
    // before a content change.
    mgr->init();
    // The handle is kept across the drop on purpose: isValid can still be asked after the element
    // is gone, which is how the destruction is observed.
    dsg::ComponentInterface before = mgr->getInterface(a);
    switch (c.change) {
      case kContent:
        support().touch(a, Support::kContent);
        break;
      case kInterface:
        support().touch(a, Support::kInterface);
        break;
      case kParameter:
        support().touch(a, Support::kParameter);
        break;
      case kIneligible:
        support().setEligible(a, false);
        break;
      case kNone:
        break;
    }
    // In the "content changed" row this returns null, sets bdDirty, and leaves A without an
    // interface until the next pass. In the "unchanged" row it returns the same handle and bdDirty
    // stays false.
    dsg::ComponentInterface got = mgr->UpdateAndFetchInterface(bd.get(), a);
    EXPECT_EQ(got == before, c.keeps);
    EXPECT_EQ(got.isNull(), !c.keeps);
    EXPECT_EQ(mgr->bdDirty(), !c.keeps);
    EXPECT_EQ(mgr->IsInterfaceAvailable(a), c.keeps);
    EXPECT_EQ(before.isValid(), c.keeps) << "a dropped interface is destroyed";
    // The port cache has to be emptied together with the interface, or it would hand out ports of
    // a destroyed element.
    EXPECT_EQ(mgr->getModeledPort(a->getInputPort(0)).isNull(), !c.keeps);
    if (c.rebuilt) {
      dkInterfaceChecksumRecords cs = support().computeChecksums(a);
      EXPECT_EQ(std::get<0>(mgr->getInterfaceCandidateCS(a)), cs.content.value);
    }

    mgr->CollectInterfaces(bd.get());
    EXPECT_EQ(mgr->IsInterfaceAvailable(a), c.keeps || c.rebuilt);
    // The drop is carried over through bdDirty, which the pass turns into a dirty part and then
    // clears. In the "no longer eligible" row A gets no new interface, yet the part is still
    // marked.
    EXPECT_EQ(partDirty(), !c.keeps);
    EXPECT_FALSE(mgr->bdDirty());
    if (c.rebuilt) {
      dsg::ComponentInterface rebuilt = mgr->getInterface(a);
      EXPECT_FALSE(rebuilt == before);
      EXPECT_EQ(rebuilt->getContentChecksum(), support().computeChecksums(a).content.value.words);
      // The design-port cache points into the new interface, not the dropped one.
      EXPECT_TRUE(mgr->getModeledPort(a->getInputPort(0)) == rebuilt->getOwnedInputPorts().at(0));
      // B must hang under the new interface of A, since its former parent was destroyed.
      EXPECT_TRUE(mgr->getInterface(inner)->getParent() == rebuilt);
    }
    // A second look with no further change must accept the rebuilt interface, so its stored
    // checksums have to be the current ones.
    EXPECT_EQ(mgr->UpdateAndFetchInterface(bd.get(), a).isValid(), c.keeps || c.rebuilt);
  }
}

TEST_F(InterfaceMgrTest, UnchangedBlockLeavesBdDirtyAsItWas) {
  mgr->CollectInterfaces(bd.get());
  // The flag stands for a drop seen earlier in the same pass. An update that finds its own block
  // unchanged must not clear it, or that earlier change would be lost.
  mgr->bdDirty(true);
  EXPECT_TRUE(mgr->UpdateAndFetchInterface(bd.get(), a).isValid());
  EXPECT_TRUE(mgr->bdDirty());
}

// An interface that left the catalog without the manager dropping it still
// has its design ports recorded; building it again must record the new ones.
TEST_F(InterfaceMgrTest, RebuiltInterfaceReplacesTheRecordedDesignPorts) {
  mgr->CollectInterfaces(bd.get());
  dsg::ComponentInterface old = mgr->getInterface(a);
  ASSERT_TRUE(mgr->getInterfaces().remove(old));
  mgr->CollectInterfaces(bd.get());
  dsg::ComponentInterface rebuilt = mgr->getInterface(a);
  ASSERT_TRUE(rebuilt.isValid());
  ASSERT_FALSE(rebuilt == old);
  EXPECT_TRUE(mgr->getModeledPort(a->getInputPort(0)) == rebuilt->getOwnedInputPorts().at(0));
  EXPECT_TRUE(mgr->getModeledPort(a->getInputPort(1)) == rebuilt->getOwnedInputPorts().at(1));
  EXPECT_TRUE(mgr->getModeledPort(a->getOutputPort(0)) == rebuilt->getOwnedOutputPorts().at(0));
}

TEST_F(InterfaceMgrTest, RecordedChecksumsAreNotReplaced) {
  // No interface has been collected yet, so this shows that the update records checksums even for
  // a block without one. The first record wins: the later touch does not alter it.
  mgr->UpdateAndFetchInterface(bd.get(), a);
  auto first = mgr->getInterfaceCandidateCS(a);
  support().touch(a, Support::kParameter);
  mgr->UpdateAndFetchInterface(bd.get(), a);
  EXPECT_EQ(mgr->getInterfaceCandidateCS(a), first);
}

TEST_F(InterfaceMgrTest, CacheComponentHierarchyTakesBlocksWithRecordedChecksums) {
  mgr->UpdateAndFetchInterface(bd.get(), inner);
  mgr->CacheComponentHierarchy(bd.get());
  mgr->CollectInterfaces(bd.get());
  EXPECT_TRUE(mgr->IsInterfaceAvailable(inner));
}

TEST_F(InterfaceMgrTest, ResetClearsLockViolationsInitDoesNot) {
  // The map is filled through the returned reference, so the manager's own copy is what init must
  // keep and reset must clear.
  mgr->getBlockChangesViolatingInterfaceOrContentLock().emplace(a, inner);
  mgr->UpdateAndFetchInterface(bd.get(), a);
  mgr->bdDirty(true);
  mgr->init();
  EXPECT_EQ(mgr->getBlockChangesViolatingInterfaceOrContentLock().size(), 1u);
  EXPECT_FALSE(mgr->bdDirty());
  EXPECT_THROW(mgr->getInterfaceCandidateCS(a), std::out_of_range);
  // Fills the record again, so that reset has something to remove; init has just emptied it.
  mgr->UpdateAndFetchInterface(bd.get(), a);
  mgr->reset();
  EXPECT_TRUE(mgr->getBlockChangesViolatingInterfaceOrContentLock().empty());
  EXPECT_THROW(mgr->getInterfaceCandidateCS(a), std::out_of_range);
}

TEST_F(InterfaceMgrTest, EligibilityIsTheSupportObjects) {
  EXPECT_TRUE(mgr->IsComponentEligibleForInterface(bd.get(), a));
  EXPECT_FALSE(mgr->IsComponentEligibleForInterface(bd.get(), gain));
  // The manager has to ask the support object each time, because the answer changes here without
  // any call to the manager.
  support().setEligible(gain, true);
  EXPECT_TRUE(mgr->IsComponentEligibleForInterface(bd.get(), gain));
}

TEST_F(InterfaceMgrTest, NullArgumentsAreRefused) {
  EXPECT_THROW(mgr->UpdateAndFetchInterface(nullptr, a), std::invalid_argument);
  EXPECT_THROW(mgr->UpdateAndFetchInterface(bd.get(), nullptr), std::invalid_argument);
  EXPECT_THROW(mgr->CollectInterfaces(nullptr), std::invalid_argument);
  EXPECT_THROW(mgr->getInterface(nullptr), std::invalid_argument);
}

TEST_F(InterfaceMgrTest, DiagramWithoutApplicationManagerFailsClearly) {
  DKRootBD bare(L"bare");
  bare.setFlags(DKRootBD::HAS_COMPONENT_INTERFACES);
  ComponentInterfaceMgr lone(&bare, kf::zero::Model::create());
  EXPECT_THROW(lone.getInterfaces(), std::logic_error);
  // The arguments are checked before the application manager is looked up, so a null block is
  // reported as a bad argument even on this diagram.
  EXPECT_THROW(lone.UpdateAndFetchInterface(&bare, nullptr), std::invalid_argument);
  DKDiagramBuilder b(L"other");
  // The block belongs to another diagram. It serves as a non-null argument that gets past the
  // argument check, so that the lack of an application manager is what fails.
  DKBlock* s = b.addSubsystem(b.top(), L"S", {}, {});
  EXPECT_THROW(lone.UpdateAndFetchInterface(&bare, s), std::logic_error);
}

}  // namespace
