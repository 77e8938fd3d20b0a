#include "dk/sysarch/architecture_connectivity_resolver.h"

#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "conn_levels.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_object.h"

namespace dk::sysarch {

ArchitectureConnectivityResolver::ArchitectureConnectivityResolver(double handle)
    : ArchitectureConnectivityResolver(conn_levels::levelOfHandle(handle)) {}

ArchitectureConnectivityResolver::ArchitectureConnectivityResolver(dkGraph* level)
    : graph_(conn_levels::checkedLevel(level)),
      graphHandle_(graph_->getHandle()),
      blockGraph_(std::make_unique<BlockConnectivityGraph>(level)),
      componentGraph_(std::make_unique<ArchitectureConnectivityGraph>(level)) {
  blockGraph_->init();
}

ArchitectureConnectivityResolver::~ArchitectureConnectivityResolver() {
  componentGraph_.reset();
  blockGraph_.reset();
}

void ArchitectureConnectivityResolver::checkLevelAlive() const {
  if (DKGraphicalClasses::DKBlockDiagramAPI::Utility::Handle2DravnikObject(graphHandle_) !=
      graph_) {
    throw std::invalid_argument("Invalid block diagram handle");
  }
}

// Rather than taking the other components' input edges out of the block graph
// and putting them back for every trace, which costs the size of the whole
// level per component, each trace walks a view of the graph that leaves those
// edges out. The reports are the same; the graph is never changed.
void ArchitectureConnectivityResolver::populateComponentDependency() {
  checkLevelAlive();
  componentGraph_->populateComponentVertices();
  std::vector<DKBlock*> components = componentGraph_->collectComponentBlocks();
  std::unordered_set<const DKBlock*> componentSet(components.begin(), components.end());
  for (const DKBlock* component : components) {
    blockGraph_->traceToNextComponents(component, componentSet, *componentGraph_);
  }
}

void ArchitectureConnectivityResolver::deriveSystemArchitecture(
    dk::sysarchModel::arch::SystemModel& systemModel) {
  checkLevelAlive();
  populateComponentDependency();
  componentGraph_->deriveArchitecture(systemModel);
}

void ArchitectureConnectivityResolver::print() const {
  checkLevelAlive();
  if (componentGraph_) componentGraph_->print();
}

void ArchitectureConnectivityResolver::showDetailConnectivity(bool showDetail) {
  checkLevelAlive();
  componentGraph_->setShowDetail(showDetail);
}

}  // namespace dk::sysarch
