#pragma once

#include <unordered_map>

#include "dk/sysarch/architecture_connectivity_graph.h"
#include "dk/sysarchModel/sysarch_model.h"

// Meta-model state of ArchitectureConnectivityGraph, kept out of its header.
// Private to the library.
namespace dk::sysarch {

struct ArchitectureConnectivityGraph::ElementsByDesignPort {
  std::unordered_map<dk::sysarchModel::design::Port, dk::sysarchModel::arch::SignalElement> map;
};

struct ArchitectureConnectivityGraph::DerivedComponents {
  std::unordered_map<const DKBlock*, dk::sysarchModel::arch::Component> map;
};

}  // namespace dk::sysarch
