/*
 * Checks the element collections of a model and the ownership they keep. An owning collection sets
 * the container of what is added, takes it away from an earlier owner and returns it to the top
 * level on removal, while non-owning collections and plain links leave the container alone. The
 * tests work through handles that share one element body, so a change made through one handle
 * shows through the others. The later tests cover lifetime: what a handle or link still reads once
 * its model or target is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/model.h"

namespace {

using namespace dk::sysarchModel;
using kf::zero::Model;
using kf::zero::nilUuid;

// Gives the names in the iteration order of the map, which is the order of its keys.
std::vector<std::wstring> namesOf(const kf::zero::ElementMap<std::wstring, arch::Block>& map) {
  std::vector<std::wstring> names;
  for (const auto& b : map) names.push_back(b->getName());
  return names;
}

arch::Block namedBlock(const Model& m, const std::wstring& name) {
  auto b = arch::Block::create(m, nilUuid());
  b->setName(name);
  return b;
}

class CollectionsTest : public ::testing::Test {
 protected:
  // Must stay the first field: members are initialized in declaration order, and both graphs are
  // created in this model.
  Model model = Model::create(nilUuid());
  arch::BlockConnectorGraph graph = arch::BlockConnectorGraph::create(model, nilUuid());
  arch::BlockConnectorGraph other = arch::BlockConnectorGraph::create(model, nilUuid());
};

TEST_F(CollectionsTest, InvalidElementIsIgnoredByEveryKind) {
  auto block = namedBlock(model, L"b");
  auto port = arch::AtomicPort::create(model, nilUuid());
  auto element = arch::SignalElement::create(model, nilUuid());
  auto designPort = design::InputPort::create(model, nilUuid());
  auto signal = arch::SignalInterface::create(model, nilUuid());
  // The loop copies handles, not elements, so destroying through e also invalidates block, port,
  // element and designPort themselves.
  for (kf::zero::Element e : {kf::zero::Element(block), kf::zero::Element(port),
                              kf::zero::Element(element), kf::zero::Element(designPort)}) {
    e->destroy();
    EXPECT_FALSE(e.isValid());
  }
  graph->getOwnedBlocks().add(block);
  block->getOwnedPorts().add(port);
  signal->getElements().add(element);
  port->getContained().add(designPort);
  EXPECT_TRUE(graph->getOwnedBlocks().isEmpty());
  EXPECT_TRUE(block->getOwnedPorts().isEmpty());
  EXPECT_TRUE(signal->getElements().isEmpty());
  EXPECT_TRUE(port->getContained().isEmpty());
  // The ignored add must not leave a container behind on the element either.
  EXPECT_TRUE(block->getContainer().isNull());
}

TEST_F(CollectionsTest, UniqueCollectionsIgnoreRepeats) {
  auto port = arch::AtomicPort::create(model, nilUuid());
  auto designPort = design::OutputPort::create(model, nilUuid());
  auto block = namedBlock(model, L"b");
  for (int i = 0; i < 3; ++i) {
    port->getContained().add(designPort);
    block->getOwnedPorts().add(port);
    graph->getOwnedBlocks().add(block);
  }
  EXPECT_EQ(port->getContained().size(), 1u);
  EXPECT_EQ(block->getOwnedPorts().size(), 1u);
  EXPECT_EQ(graph->getOwnedBlocks().size(), 1u);

  kf::zero::ElementSequence<arch::Block> loose(/*unique=*/false);
  loose.add(block);
  loose.add(block);
  EXPECT_EQ(loose.size(), 2u);
  // Removes one of the two entries, so the block is still contained afterwards.
  EXPECT_TRUE(loose.remove(block));
  EXPECT_TRUE(loose.contains(block));
}

// Removals keep the order of what stays, take the last of repeated entries,
// and read back the same through positions, iteration and size at any point.
TEST_F(CollectionsTest, SequenceRemovalsKeepTheOrderOfWhatStays) {
  std::vector<arch::Block> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(namedBlock(model, L"b" + std::to_wstring(i)));
  kf::zero::ElementSequence<arch::Block> loose(/*unique=*/false);
  std::vector<std::wstring> expected;
  auto add = [&](int i) {
    loose.add(blocks[i]);
    expected.push_back(blocks[i]->getName());
  };
  auto remove = [&](int i) {
    EXPECT_TRUE(loose.remove(blocks[i]));
    // base() of a reverse iterator points one past the element found, hence the -1. The name has
    // to be present: without a match the result would lie before begin().
    expected.erase(std::find(expected.rbegin(), expected.rend(), blocks[i]->getName()).base() - 1);
  };
  auto check = [&] {
    // ASSERT leaves only this lambda, not the test; it keeps the at() loop below from running past
    // the end when the sizes differ.
    ASSERT_EQ(loose.size(), expected.size());
    std::vector<std::wstring> found;
    for (const auto& b : loose) found.push_back(b->getName());
    EXPECT_EQ(found, expected);
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(loose.at(i)->getName(), expected[i]);
  };
  for (int i : {0, 1, 2, 1, 3, 1, 4, 5}) add(i);
  remove(1);  // the last of three
  remove(0);
  // The adds gave 0 1 2 1 3 1 4 5; without the last 1 and the 0 this leaves 1 2 1 3 4 5.
  check();
  remove(1);
  add(1);
  remove(4);
  remove(5);
  // Removing the later 1 gave 1 2 3 4 5, and adding it again put it at the end; without 4 and 5
  // this leaves 1 2 3 1.
  check();
  for (int round = 0; round < 40; ++round) add(round % 6);
  // Multiplying by 5 modulo 6 walks 0 5 4 3 2 1, so each block is removed five times, in the
  // reverse of the order of adding. The 40 rounds above added each at least six times, so no
  // removal misses; 4 + 40 - 30 = 14 entries remain.
  for (int round = 0; round < 30; ++round) remove((round * 5) % 6);
  check();
  EXPECT_FALSE(loose.remove(namedBlock(model, L"never added")));

  // An owning set: what leaves is top-level again, what stays keeps its order.
  std::vector<arch::AtomicPort> ports;
  for (int i = 0; i < 5; ++i) {
    ports.push_back(arch::AtomicPort::create(model, nilUuid()));
    blocks[0]->getOwnedPorts().add(ports.back());
  }
  EXPECT_TRUE(blocks[0]->getOwnedPorts().remove(ports[1]));
  EXPECT_TRUE(blocks[0]->getOwnedPorts().remove(ports[3]));
  // A second removal reports false and changes nothing.
  EXPECT_FALSE(blocks[0]->getOwnedPorts().remove(ports[3]));
  EXPECT_FALSE(ports[1]->getContainer());
  EXPECT_EQ(blocks[0]->getOwnedPorts().toVector(),
            (std::vector<arch::Port>{ports[0], ports[2], ports[4]}));
}

TEST_F(CollectionsTest, OwningCollectionSetsContainerAndNonOwningDoesNot) {
  auto block = namedBlock(model, L"b");
  auto port = arch::AtomicPort::create(model, nilUuid());
  auto designPort = design::InputPort::create(model, nilUuid());
  block->getOwnedPorts().add(port);
  port->getContained().add(designPort);
  EXPECT_EQ(port->getContainer(), block);
  EXPECT_EQ(port->getBlock(), block);
  // The contained collection only refers to its members, so the design port gets no container
  // although the same calls were used.
  EXPECT_TRUE(designPort->getContainer().isNull());
}

TEST_F(CollectionsTest, ContainerSetterAndCollectionAgree) {
  auto block = namedBlock(model, L"b");
  block->setParentGraph(graph);
  EXPECT_TRUE(graph->getOwnedBlocks().contains(block));
  EXPECT_EQ(block->getParentGraph(), graph);

  // An empty handle as parent takes the block out of its graph without destroying it.
  block->setParentGraph(arch::BlockConnectorGraph());
  EXPECT_TRUE(graph->getOwnedBlocks().isEmpty());
  EXPECT_TRUE(block->getParentGraph().isNull());
  EXPECT_TRUE(block.isValid());
}

TEST_F(CollectionsTest, MovingToAnotherOwnerLeavesTheOldOne) {
  auto block = namedBlock(model, L"b");
  graph->getOwnedBlocks().add(block);
  other->getOwnedBlocks().add(block);
  EXPECT_FALSE(graph->getOwnedBlocks().contains(block));
  // The lookup by name has to forget the block as well, not just the membership test.
  EXPECT_TRUE(graph->getOwnedBlocks().find(L"b").isNull());
  EXPECT_EQ(other->getOwnedBlocks().find(L"b"), block);
  EXPECT_EQ(block->getParentGraph(), other);

  // A single containment moves the same way.
  auto component = arch::CompositeComponent::create(model, nilUuid());
  auto systemModel = arch::SystemModel::create(model, nilUuid());
  systemModel->setRootGraph(graph);
  // The graph has one container at a time, so giving it to the component empties the root graph of
  // the system model.
  component->setSubGraph(graph);
  EXPECT_TRUE(systemModel->getRootGraph().isNull());
  EXPECT_EQ(graph->getContainer(), component);
}

TEST_F(CollectionsTest, RemovedElementBecomesTopLevelAgain) {
  auto block = namedBlock(model, L"b");
  graph->getOwnedBlocks().add(block);
  auto isTop = [&](const kf::zero::Element& e) {
    for (const auto& t : model->getTopLevelElements()) {
      if (t == e) return true;
    }
    return false;
  };
  // An owned element is not listed at the top level; the list holds only elements without a
  // container.
  EXPECT_FALSE(isTop(block));
  EXPECT_TRUE(graph->getOwnedBlocks().remove(block));
  EXPECT_TRUE(isTop(block));
  EXPECT_TRUE(block->getContainer().isNull());
}

TEST_F(CollectionsTest, MapFollowsRenames) {
  auto a = namedBlock(model, L"a");
  auto b = namedBlock(model, L"b");
  graph->getOwnedBlocks().add(a);
  graph->getOwnedBlocks().add(b);
  // The map is keyed by name, so a rename has to move the entry: b then sorts before z, where a
  // came before b.
  a->setName(L"z");
  EXPECT_TRUE(graph->getOwnedBlocks().find(L"a").isNull());
  EXPECT_EQ(graph->getOwnedBlocks().find(L"z"), a);
  EXPECT_EQ(namesOf(graph->getOwnedBlocks()), (std::vector<std::wstring>{L"b", L"z"}));

  // A name clash keeps both elements; lookup gives the one that came first.
  b->setName(L"z");
  // Because of such clashes the size may exceed the number of distinct names, and erase by name
  // removes each element under that key, here two.
  EXPECT_EQ(graph->getOwnedBlocks().size(), 2u);
  EXPECT_EQ(graph->getOwnedBlocks().find(L"z"), a);
  EXPECT_EQ(graph->getOwnedBlocks().erase(L"z"), 2u);
  EXPECT_TRUE(graph->getOwnedBlocks().isEmpty());
}

TEST_F(CollectionsTest, FreeStandingMapFollowsRenamesToo) {
  auto a = namedBlock(model, L"a");
  kf::zero::ElementMap<std::wstring, arch::Block> map;
  map.add(a);
  // No container links the block to this map, yet the rename still has to reach it.
  a->setName(L"q");
  EXPECT_EQ(map.find(L"q"), a);
  EXPECT_TRUE(map.find(L"a").isNull());
  EXPECT_TRUE(a->getContainer().isNull());
}

TEST_F(CollectionsTest, OwnershipCycleIsRefused) {
  auto component = arch::CompositeComponent::create(model, nilUuid());
  component->setSubGraph(graph);
  // The component already owns the graph, so the add would make each own the other. The exception
  // has to come before any change: the graph stays empty and keeps its container.
  EXPECT_THROW(graph->getOwnedBlocks().add(component), kf::zero::Exception);
  EXPECT_TRUE(graph->getOwnedBlocks().isEmpty());
  EXPECT_EQ(graph->getContainer(), component);
}

TEST_F(CollectionsTest, ElementsSurviveAsLongAsTheirModel) {
  arch::Block kept;
  {
    auto m = Model::create(nilUuid());
    auto g = arch::BlockConnectorGraph::create(m, nilUuid());
    // The outer handle keeps a reference to the body, while m, the only handle to the model, ends
    // with this scope.
    kept = namedBlock(m, L"kept");
    kept->setParentGraph(g);
    EXPECT_TRUE(kept.isValid());
  }
  // The model is gone: the body is still readable but no longer valid.
  EXPECT_FALSE(kept.isValid());
  EXPECT_EQ(kept->getName(), L"kept");
  EXPECT_TRUE(kept->getModel().isNull());
}

TEST_F(CollectionsTest, ReferenceCyclesGoWithTheModel) {
  design::ComponentInterface a;
  {
    auto m = Model::create(nilUuid());
    a = design::ComponentInterface::create(m, nilUuid());
    auto b = design::ComponentInterface::create(m, nilUuid());
    // Each interface holds a reference to the other, so counting alone would never free them; the
    // end of the model has to clear these links.
    a->getChildren().add(b);
    b->getChildren().add(a);
    b->setParent(a);
  }
  // The leak checker sees b freed; a is held here, invalid and emptied.
  EXPECT_FALSE(a.isValid());
  EXPECT_TRUE(a->getChildren().isEmpty());
}

TEST_F(CollectionsTest, LinksReadEmptyOnceTheTargetIsDestroyed) {
  auto conn = arch::SignalConn::create(model, nilUuid());
  auto port = arch::AtomicPort::create(model, nilUuid());
  conn->setSrc(port);
  EXPECT_EQ(conn->getSrc(), port);
  // The local handle port still refers to the body, yet the link reads empty: what counts is that
  // the element was destroyed, not that its last handle is gone.
  port->destroy();
  EXPECT_TRUE(conn->getSrc().isNull());
}

TEST_F(CollectionsTest, LinksMayCrossModels) {
  auto otherModel = Model::create(nilUuid());
  auto ci = design::ComponentInterface::create(otherModel, nilUuid());
  auto component = arch::Component::create(model, nilUuid());
  component->setRealization(ci);
  EXPECT_EQ(component->getRealization(), ci);
  // The link leaves the target in its own model and does not move it over.
  EXPECT_EQ(component->getRealization()->getModel(), otherModel);
}

}  // namespace
