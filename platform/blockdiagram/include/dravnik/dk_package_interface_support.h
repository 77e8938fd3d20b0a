#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dravnik/dk_types_checksum.h"

class DKBlock;
class DKRootBD;
class dkPort;
namespace kf::zero {
class Element;
class Model;
}  // namespace kf::zero

// The three checksums the tool keeps per block for its component interface.
struct dkInterfaceChecksumRecords {
  dkChecksumRecord content;
  dkChecksumRecord interface;
  dkChecksumRecord parameter;
};

// Content, interface and parameter checksum, in that order.
using dkInterfaceChecksums = std::tuple<dkChecksumValue, dkChecksumValue, dkChecksumValue>;
using dkInterfaceChecksumMap = std::map<const DKBlock*, dkInterfaceChecksums>;
using dkComponentBlockSet = std::unordered_set<const DKBlock*>;
// Block to (enclosing component block or null, component blocks directly below it).
using dkComponentHierarchy =
    std::map<const DKBlock*, std::pair<const DKBlock*, std::vector<const DKBlock*>>>;

// What the tool does for the component-interface application of one diagram:
// which blocks get an interface, their checksums, the component hierarchy,
// completing what the application built, and telling the editor of changes.
//
// Policy of the stand-in: a subsystem block is eligible unless marked
// otherwise, any other block only when marked eligible. Checksums are digests
// of what a block shows (content: path, type and inner blocks; interface: its
// ports and their compiled attributes; parameters: its SID), each mixed with a
// revision number that `touch` raises, so tests can change one of them.
class dkComponentInterfaceSupport {
 public:
  enum ChecksumKind { kContent = 0, kInterface = 1, kParameter = 2 };
  using ElementHook = std::function<void(const DKBlock* block, const kf::zero::Element& element)>;
  using FunctionCollector = std::function<void(kf::zero::Model& model, const DKRootBD* diagram)>;

  explicit dkComponentInterfaceSupport(DKRootBD* diagram) : diagram_(diagram) {}

  // Gives the diagram a new application manager holding `model`, through the
  // diagram's registered factory.
  void installApplicationManager(const kf::zero::Model& model) const;

  bool isEligibleForInterface(const DKBlock* block) const;
  void setEligible(const DKBlock* block, bool eligible);

  dkInterfaceChecksumRecords computeChecksums(const DKBlock* block) const;
  void touch(const DKBlock* block, ChecksumKind kind);

  // Whether the block stands for a function rather than a component.
  bool isFunction(const DKBlock* block) const;
  void setFunction(const DKBlock* block, bool function);

  // Every eligible block of the diagram, its checksums (replacing recorded
  // ones) and its place among the other eligible blocks.
  void collectComponentBlocks(dkComponentBlockSet& blocks, dkInterfaceChecksumMap& checksums,
                              dkComponentHierarchy& hierarchy) const;

  // Completion of a built interface, a function interface and a trigger
  // control port; by default they add nothing.
  void completeInterface(const DKBlock* block, const kf::zero::Element& interface) const;
  void completeFunctionInterface(const DKBlock* block, const kf::zero::Element& interface) const;
  void setTriggerType(const DKBlock* block, const kf::zero::Element& controlPort) const;
  void setInterfaceCompleter(ElementHook hook) { completeInterface_ = std::move(hook); }
  void setFunctionInterfaceCompleter(ElementHook hook) { completeFunction_ = std::move(hook); }
  void setTriggerTypeSetter(ElementHook hook) { setTrigger_ = std::move(hook); }

  // Adds the diagram's functions to `model`; by default none.
  void collectFunctions(kf::zero::Model& model) const;
  void setFunctionCollector(FunctionCollector collector) { collector_ = std::move(collector); }

  // The editor's notice that the diagram's interfaces changed; counted.
  void notifyInterfacesChanged() { ++changeNotices_; }
  std::uint64_t getChangeNoticeCount() const { return changeNotices_; }

 private:
  std::uint64_t revision(const DKBlock* block, ChecksumKind kind) const;

  DKRootBD* diagram_;
  std::unordered_map<const DKBlock*, bool> eligible_;
  std::unordered_set<const DKBlock*> functions_;
  std::unordered_map<const DKBlock*, std::array<std::uint64_t, 3>> revisions_;
  ElementHook completeInterface_;
  ElementHook completeFunction_;
  ElementHook setTrigger_;
  FunctionCollector collector_;
  std::uint64_t changeNotices_ = 0;
};
