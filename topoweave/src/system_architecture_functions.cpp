#include "dk/sysarch/system_architecture_functions.h"

#include <stdexcept>

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/architecture_connectivity_resolver.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_root_bd.h"

namespace dk::sysarch {
namespace {

struct DiagramLevel {
  dkGraph* graph;
  SystemArchitectureAppMgr* appMgr;
};

// The level of `handle` and its diagram's manager. Both functions expect a
// manager; a handle of no diagram, or a diagram without one, is refused here
// rather than dereferenced.
DiagramLevel levelOf(double handle) {
  dkGraph* graph = dkGraph::getGraphFromHandle(handle, false);
  if (graph == nullptr) throw std::invalid_argument("Invalid block diagram handle");
  DKRootBD* diagram = graph->getBlockDiagram();
  SystemArchitectureAppMgr* appMgr = diagram == nullptr ? nullptr : diagram->getAppMgr();
  if (appMgr == nullptr) throw std::logic_error("Block diagram has no application manager");
  return {graph, appMgr};
}

}  // namespace

void deriveSystemArchitecture(double handle) {
  DiagramLevel level = levelOf(handle);
  dk::sysarchModel::arch::SystemModel systemModel =
      level.appMgr->getArchitecture()->getSystemModel();
  ArchitectureConnectivityResolver resolver(level.graph);
  resolver.deriveSystemArchitecture(systemModel);
}

dk::sysarchModel::arch::SystemModel getArchDataModel(double handle) {
  return levelOf(handle).appMgr->getArchitecture()->getSystemModel();
}

}  // namespace dk::sysarch
