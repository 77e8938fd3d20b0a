#pragma once

// Architecture builds the system model of one diagram's architecture
// (components, ports, connections) in a meta-model; the free functions are its
// naming helpers. One thread at a time; errors of the meta-model pass out as
// kf::zero::Exception.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dk/sysarch/topoweave_export.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/model.h"

namespace dk::sysarch {

// The architecture of one diagram: a system model with its root graph and its
// catalogs, and the components, ports and connections added to it.
//
// Every element is created with the nil uuid: catalogs, components and their
// interfaces in `getModel()`, block ports and connections in the model of the
// block they belong to. Names of components (among the root graph's blocks)
// and of ports (among the block's ports) are made unique with
// `makeUniqueName`; connection names are used unchanged.
//
// Element arguments must not be empty: an empty component or port makes the
// operation throw `kf::zero::Exception` before anything is created. So does an
// element whose model went (its manager released, its diagram closed), with
// the error of the model's empty handle: interpreter code may still hold one.
// Exported member by member: the operations the library's users call; its
// own helpers stay inside it.
class Architecture {
 public:
  // Builds the system model, its root graph and the model catalog with its six
  // sub-catalogs in `model`.
  TOPOWEAVE_API explicit Architecture(kf::zero::Model model);
  TOPOWEAVE_API ~Architecture();

  Architecture(const Architecture&) = delete;
  Architecture& operator=(const Architecture&) = delete;

  TOPOWEAVE_API dk::sysarchModel::arch::SystemModel getSystemModel() const;
  TOPOWEAVE_API kf::zero::Model getModel() const;

  // Adopts a system model made elsewhere (a loaded one) with its root graph;
  // creates no catalogs. `getModel()` stays the same.
  TOPOWEAVE_API void setSystemModel(dk::sysarchModel::arch::SystemModel systemModel);

  // A CompositeComponent in the root graph with a sub-graph of the same name
  // and a new component interface as its realization.
  TOPOWEAVE_API dk::sysarchModel::arch::Component addComponent(const std::wstring& name);
  // The same, then one block port per name, in order.
  TOPOWEAVE_API dk::sysarchModel::arch::Component addComponent(
      const std::wstring& name, const std::vector<std::wstring>& blockPortNames);

  // An AtomicPort on `component` typed by a new signal interface, holding a
  // new design port of the component's realization: an output port when
  // `action` is 1, an input port otherwise.
  TOPOWEAVE_API dk::sysarchModel::arch::Port addPort(
      dk::sysarchModel::arch::Component component, const std::wstring& name,
      const dk::sysarchModel::arch::PortAction& action);

  // An AtomicPort on `block` under a name unique among the block's ports.
  TOPOWEAVE_API dk::sysarchModel::arch::AtomicPort addBlockPort(dk::sysarchModel::arch::Block block,
                                                                const std::wstring& name);

  // A SignalConn from `source` to `destination` in the parent graph of the
  // source port's block.
  TOPOWEAVE_API dk::sysarchModel::arch::Connection connectPorts(
      dk::sysarchModel::arch::Port source, dk::sysarchModel::arch::Port destination,
      const std::wstring& name);

 private:
  void init();
  void createCatalogs();
  // makeUniqueName(name, getBlockNames(rootGraph)), without rebuilding the
  // list of names for every component.
  std::wstring uniqueComponentName(const std::wstring& name);
  // makeUniqueName(name, getPortNames(block)), without rebuilding the list of
  // names for every port.
  std::wstring uniquePortName(const dk::sysarchModel::arch::Block& block, const std::wstring& name);
  // The AtomicPort under a name already unique on `block`.
  dk::sysarchModel::arch::AtomicPort attachBlockPort(const dk::sysarchModel::arch::Block& block,
                                                     const std::wstring& unique);

  kf::zero::Model model;
  dk::sysarchModel::arch::SystemModel systemModel;
  dk::sysarchModel::arch::BlockConnectorGraph rootGraph;

  // For each base name, the lowest suffix not known to be taken in the root
  // graph; valid while the graph's block map has lost no name since.
  struct SuffixHints {
    const void* map = nullptr;
    std::uint64_t removals = 0;
    std::unordered_map<std::wstring, int> next;
  };
  SuffixHints hints;

  // For each block that got ports here, the names its ports have and the
  // lowest suffix per base not known to be taken; valid while the block has
  // lost no port and no element of its model was renamed since.
  struct PortNames {
    dk::sysarchModel::arch::Block block;
    std::size_t seen = 0;
    std::uint64_t removals = 0;
    std::uint64_t renames = 0;
    std::unordered_set<std::wstring> taken;
    std::unordered_map<std::wstring, int> next;
  };
  std::unordered_map<const void*, PortNames> portNames;
};

// `name` when it is not in `existing` (exact comparison); otherwise the name
// without its trailing digits followed by the first of 1, 2, 3, ... that gives
// a name not in `existing`. The digits of a taken name are never kept.
TOPOWEAVE_API std::wstring makeUniqueName(const std::wstring& name,
                                          const std::vector<std::wstring>& existing);
// `name` without its trailing run of '0'-'9'.
TOPOWEAVE_API std::wstring stripTrailingDigits(const std::wstring& name);
// Decimal text of `value` ("%d").
TOPOWEAVE_API std::wstring toWString(int value);
// Names of the blocks the graph owns, in map order.
TOPOWEAVE_API std::vector<std::wstring> getBlockNames(
    const dk::sysarchModel::arch::BlockConnectorGraph& graph);
// Names of the ports the block owns, in set order.
TOPOWEAVE_API std::vector<std::wstring> getPortNames(const dk::sysarchModel::arch::Block& block);

}  // namespace dk::sysarch
