#pragma once

// The resolver that turns one diagram level into its component connectivity and
// the architecture derived from it. One thread at a time; a level closed while
// the resolver lives is reported as an error, never touched.

#include <memory>

#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarch/block_connectivity_graph.h"
#include "dk/sysarch/topoweave_export.h"

class dkGraph;

namespace dk::sysarchModel::arch {
class SystemModel;
}

namespace dk::sysarch {

// Ties the block connectivity graph and the component connectivity graph of
// one level together: traces from every component (subsystem block) in turn,
// each trace ending at the first other component it reaches, then derives the
// architecture or prints statistics. The level belongs to its diagram, which
// the user may close while the resolver lives on (an interpreter object, say):
// every member then fails with std::invalid_argument "Invalid block diagram
// handle" rather than reach the freed blocks.
class TOPOWEAVE_API ArchitectureConnectivityResolver {
 public:
  // The level of a diagram or subsystem handle. An unknown handle fails with
  // std::invalid_argument "Invalid block diagram handle".
  explicit ArchitectureConnectivityResolver(double handle);
  // Builds the block connectivity graph of `level` (not owned); a null level
  // fails with std::invalid_argument.
  explicit ArchitectureConnectivityResolver(dkGraph* level);
  ~ArchitectureConnectivityResolver();

  ArchitectureConnectivityResolver(const ArchitectureConnectivityResolver&) = delete;
  ArchitectureConnectivityResolver& operator=(const ArchitectureConnectivityResolver&) = delete;

  // Adds a vertex per component and an edge per path from one component to
  // the next; a second call adds them again. Every path that reaches an
  // input port of another component ends there, so a signal from A through
  // B on to C gives A->B and B->C, never A->C. The block graph is left as
  // it was.
  void populateComponentDependency();
  // populateComponentDependency(), then the component graph's derivation.
  void deriveSystemArchitecture(dk::sysarchModel::arch::SystemModel& systemModel);
  void print() const;
  void showDetailConnectivity(bool showDetail);

  BlockConnectivityGraph& getBlockGraph() {
    checkLevelAlive();
    return *blockGraph_;
  }
  ArchitectureConnectivityGraph& getComponentGraph() {
    checkLevelAlive();
    return *componentGraph_;
  }

 private:
  // Asks the diagram tool's handle table whether the level is still there;
  // handles are never reused, so a live object under the level's handle is
  // the level itself.
  void checkLevelAlive() const;

  dkGraph* graph_;
  // Kept apart from graph_ so that it can be read once the level is gone.
  double graphHandle_;
  std::unique_ptr<BlockConnectivityGraph> blockGraph_;
  std::unique_ptr<ArchitectureConnectivityGraph> componentGraph_;
};

}  // namespace dk::sysarch
