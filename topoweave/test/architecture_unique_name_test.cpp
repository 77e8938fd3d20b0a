#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dk/sysarch/architecture.h"

namespace {

using dk::sysarch::Architecture;
using dk::sysarch::makeUniqueName;
using kf::zero::Model;
using kf::zero::nilUuid;

struct UniqueNameCase {
  std::wstring name;
  std::vector<std::wstring> existing;
  std::wstring expected;
};

class MakeUniqueNameTest : public ::testing::TestWithParam<UniqueNameCase> {};

TEST_P(MakeUniqueNameTest, FollowsTheSuffixRule) {
  const auto& c = GetParam();
  EXPECT_EQ(makeUniqueName(c.name, c.existing), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MakeUniqueNameTest,
    ::testing::Values(
        UniqueNameCase{L"Comp", {}, L"Comp"}, UniqueNameCase{L"Comp", {L"Comp"}, L"Comp1"},
        UniqueNameCase{L"Comp", {L"Comp", L"Comp1"}, L"Comp2"},
        UniqueNameCase{L"Comp1", {L"Comp1"}, L"Comp2"},
        UniqueNameCase{L"Comp2", {L"Comp2"}, L"Comp1"}, UniqueNameCase{L"12", {L"12"}, L"1"},
        UniqueNameCase{L"12", {L"12", L"1"}, L"2"}, UniqueNameCase{L"a9b", {L"a9b"}, L"a9b1"},
        UniqueNameCase{L"comp", {L"Comp"}, L"comp"}, UniqueNameCase{L"", {}, L""},
        UniqueNameCase{L"", {L""}, L"1"}, UniqueNameCase{L"", {L"", L"1", L"2"}, L"3"},
        UniqueNameCase{L"Comp007", {L"Comp007", L"Comp1"}, L"Comp2"}));

TEST(StripTrailingDigitsTest, RemovesOnlyTheTrailingRun) {
  EXPECT_EQ(dk::sysarch::stripTrailingDigits(L"a9b12"), L"a9b");
  EXPECT_EQ(dk::sysarch::stripTrailingDigits(L"123"), L"");
  EXPECT_EQ(dk::sysarch::stripTrailingDigits(L"abc"), L"abc");
  EXPECT_EQ(dk::sysarch::toWString(1234), L"1234");
}

// The names addComponent hands out must be exactly those of the literal
// procedure: rebuild the list of block names, then makeUniqueName.
struct Step {
  enum Kind { kAdd, kRename, kMoveOut } kind;
  std::wstring name;      // name to add, or new name
  std::size_t index = 0;  // component to rename or move (in order of adding)
};

std::vector<std::wstring> literalNames(const std::vector<Step>& steps) {
  std::vector<std::wstring> inGraph;  // names of blocks currently in the graph
  std::vector<std::wstring> handedOut;
  std::vector<int> slot;  // position in inGraph of each added component, or -1
  for (const auto& s : steps) {
    if (s.kind == Step::kAdd) {
      handedOut.push_back(makeUniqueName(s.name, inGraph));
      inGraph.push_back(handedOut.back());
      slot.push_back(static_cast<int>(inGraph.size()) - 1);
    } else if (s.kind == Step::kRename) {
      inGraph[slot[s.index]] = s.name;
    } else {
      inGraph[slot[s.index]] = L"\x1f removed";  // a name nobody asks for
    }
  }
  return handedOut;
}

// Runs the steps with `add` making the k-th element under a name and
// `moveOut` taking one out of the scope; returns the names handed out.
template <class E, class Add, class MoveOut>
std::vector<std::wstring> runSteps(const std::vector<Step>& steps, const Add& add,
                                   const MoveOut& moveOut) {
  std::vector<E> added;
  std::vector<std::wstring> handedOut;
  for (const auto& s : steps) {
    if (s.kind == Step::kAdd) {
      added.push_back(add(added.size(), s.name));
      handedOut.push_back(added.back()->getName());
    } else if (s.kind == Step::kRename) {
      added[s.index]->setName(s.name);
    } else {
      moveOut(added[s.index]);
    }
  }
  return handedOut;
}

std::vector<std::wstring> architectureNames(const std::vector<Step>& steps) {
  using dk::sysarchModel::arch::Component;
  Architecture architecture(Model::create(nilUuid()));
  auto parking =
      dk::sysarchModel::arch::BlockConnectorGraph::create(architecture.getModel(), nilUuid());
  return runSteps<Component>(
      steps, [&](std::size_t, const std::wstring& name) { return architecture.addComponent(name); },
      [&](Component& c) { c->setParentGraph(parking); });
}

using K = Step::Kind;

const std::vector<std::vector<Step>> kNameTables = {
    {{K::kAdd, L"Comp"},
     {K::kAdd, L"Comp"},
     {K::kAdd, L"Comp"},
     {K::kAdd, L"Comp1"},
     {K::kAdd, L"Comp2"},
     {K::kAdd, L"Comp9"}},
    {{K::kAdd, L"Comp"},
     {K::kAdd, L"Comp"},
     {K::kAdd, L"Comp"},
     {K::kRename, L"Other", 1},
     {K::kAdd, L"Comp"},
     {K::kAdd, L"Comp"}},
    {{K::kAdd, L"x"},
     {K::kAdd, L"x"},
     {K::kAdd, L"x"},
     {K::kMoveOut, L"", 1},
     {K::kAdd, L"x"},
     {K::kAdd, L"x2"},
     {K::kAdd, L"x"}},
    {{K::kAdd, L""}, {K::kAdd, L""}, {K::kAdd, L"5"}, {K::kAdd, L"5"}, {K::kAdd, L""}},
    {{K::kAdd, L"a1"},
     {K::kAdd, L"a"},
     {K::kAdd, L"a"},
     {K::kAdd, L"a3"},
     {K::kAdd, L"a3"},
     {K::kRename, L"a1", 2},
     {K::kAdd, L"a"}},
};

TEST(ComponentNamesTest, MatchTheLiteralProcedure) {
  for (std::size_t i = 0; i < kNameTables.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(architectureNames(kNameTables[i]), literalNames(kNameTables[i]));
  }
}

// The same steps on the ports of one component, added in turn by addPort and
// addBlockPort; a moved-out port goes to another component.
std::vector<std::wstring> architecturePortNames(const std::vector<Step>& steps) {
  using dk::sysarchModel::arch::Port;
  Architecture architecture(Model::create(nilUuid()));
  auto component = architecture.addComponent(L"C");
  auto parking = architecture.addComponent(L"P");
  return runSteps<Port>(
      steps,
      [&](std::size_t k, const std::wstring& name) -> Port {
        if (k % 2 == 0)
          return architecture.addPort(component, name,
                                      static_cast<dk::sysarchModel::arch::PortAction>(1));
        return architecture.addBlockPort(component, name);
      },
      [&](Port& p) { p->setBlock(parking); });
}

TEST(PortNamesTest, MatchTheLiteralProcedure) {
  for (std::size_t i = 0; i < kNameTables.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(architecturePortNames(kNameTables[i]), literalNames(kNameTables[i]));
  }
}

}  // namespace
