/*
 * Checks the component interface support that a diagram offers through its services: which blocks
 * count as components, the checksums kept for them, and how they nest. The fixture builds one
 * small diagram, and each of its tests works on a fresh copy. Checksums are compared before and
 * after a change, so no fixed values are expected. The last test reads the feature switch and
 * needs no diagram.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_features_component_interfaces.h"
#include "dravnik/dk_package_diagram_services.h"
#include "kf/zero/model.h"

namespace {

using Support = dkComponentInterfaceSupport;

// Diagram "m": subsystem A holding a plain subsystem-like block P (marked
// ineligible) that holds subsystem B; a plain block G at the top.
class InterfaceSupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DKDiagramBuilder b(L"m");
    a = b.addSubsystem(b.top(), L"A", {L"u"}, {L"y"});
    p = b.addSubsystem(a->getSubsystemGraph(), L"P", {}, {});
    inner = b.addSubsystem(p->getSubsystemGraph(), L"B", {L"b"}, {});
    g = b.addBlock(b.top(), L"G", DK_PLAIN_BLOCK, 1, 1);
    bd = b.finish();
    // Has to follow finish(), because support() goes through bd.
    support().setEligible(p, false);
  }
  Support& support() { return bd->getServices().getInterfaceSupport(); }

  std::unique_ptr<DKRootBD> bd;
  DKBlock *a = nullptr, *p = nullptr, *inner = nullptr, *g = nullptr;
};

TEST_F(InterfaceSupportTest, EligibilityDefaultsToSubsystems) {
  // Without a setting, a subsystem is eligible and a plain block is not. An explicit setting
  // overrides this both ways, as P and later G show, and a null block is simply not eligible.
  EXPECT_TRUE(support().isEligibleForInterface(a));
  EXPECT_FALSE(support().isEligibleForInterface(p));
  EXPECT_FALSE(support().isEligibleForInterface(g));
  EXPECT_FALSE(support().isEligibleForInterface(nullptr));
  support().setEligible(g, true);
  EXPECT_TRUE(support().isEligibleForInterface(g));
}

TEST_F(InterfaceSupportTest, EachChecksumFollowsItsOwnChanges) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool content, interface, parameter;
  } cases[] = {
      {"nothing", [] {}, false, false, false},
      {"touch content", [&] { support().touch(a, Support::kContent); }, true, false, false},
      {"touch interface", [&] { support().touch(a, Support::kInterface); }, false, true, false},
      {"touch parameters", [&] { support().touch(a, Support::kParameter); }, false, false, true},
      {"port data type",
       [&] {
         dkCompiledPortAttributes attrs = a->getInputPort(0)->getCompiledAttributes();
         attrs.dataTypeId = 3;
         a->getInputPort(0)->setCompiledAttributes(attrs);
       },
       false, true, false},
  };
  // Changes to A pile up from row to row, so the checksums are taken again just before each
  // change. Each flag says whether that checksum must differ, which also catches a change that
  // spreads to the wrong one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dkInterfaceChecksumRecords before = support().computeChecksums(a);
    c.change();
    dkInterfaceChecksumRecords after = support().computeChecksums(a);
    EXPECT_EQ(before.content.value != after.content.value, c.content);
    EXPECT_EQ(before.interface.value != after.interface.value, c.interface);
    EXPECT_EQ(before.parameter.value != after.parameter.value, c.parameter);
  }
  EXPECT_NE(support().computeChecksums(a).content.value,
            support().computeChecksums(inner).content.value);
}

TEST_F(InterfaceSupportTest, CollectsEligibleBlocksWithTheirHierarchy) {
  dkComponentBlockSet blocks;
  dkInterfaceChecksumMap checksums;
  dkComponentHierarchy hierarchy;
  support().collectComponentBlocks(blocks, checksums, hierarchy);
  EXPECT_EQ(blocks, (dkComponentBlockSet{a, inner}));
  EXPECT_EQ(checksums.size(), 2u);
  // Element 1 of the stored tuple is the interface checksum.
  EXPECT_EQ(std::get<1>(checksums.at(a)), support().computeChecksums(a).interface.value);
  EXPECT_EQ(hierarchy.at(inner).first, a);  // P is skipped: not eligible
  EXPECT_EQ(hierarchy.at(a).first, nullptr);
  // The link is kept in both directions: B names A as its nearest eligible ancestor, and A lists B
  // as a child across the skipped P.
  EXPECT_EQ(hierarchy.at(a).second, (std::vector<const DKBlock*>{inner}));
}

TEST_F(InterfaceSupportTest, InstallsTheManagerThroughTheDiagramsFactory) {
  const kf::zero::Model* seen = nullptr;
  // The factory is shared by all diagrams and the lambda refers to the local variable seen, so it
  // must be reset before the test returns.
  DKRootBD::setAppMgrFactory([&](DKRootBD&, const kf::zero::Model* model) { seen = model; });
  kf::zero::Model model = kf::zero::Model::create();
  support().installApplicationManager(model);
  DKRootBD::setAppMgrFactory(nullptr);
  // Comparing addresses shows that the factory got the caller's model and not a copy.
  EXPECT_EQ(seen, &model);
  support().notifyInterfacesChanged();
  EXPECT_EQ(support().getChangeNoticeCount(), 1u);
}

TEST(ComponentInterfacesFeatureTest, OnByDefaultAndCountsReads) {
  EXPECT_STREQ(DKFEAT_ComponentInterfacesFeat.getName(), "DKFEAT_ComponentInterfacesFeat");
  EXPECT_EQ(DKFEAT_ComponentInterfacesFeat.getInitialValue(), 1);
  // Read just before isOn(), so the difference of one comes from that single call; asking for the
  // count does not add to it.
  std::uint64_t before = DKFEAT_ComponentInterfacesFeat.getAccessCount();
  EXPECT_TRUE(DKFEAT_ComponentInterfacesFeat.isOn());
  EXPECT_EQ(DKFEAT_ComponentInterfacesFeat.getAccessCount(), before + 1);
}

}  // namespace
