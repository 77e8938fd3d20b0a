#pragma once

#include <stdexcept>

#include "dravnik/dk_graph.h"

namespace dk::sysarch::conn_levels {

// The level an interpreter handle names: the top graph of a diagram or the
// inner graph of a subsystem. Interpreter callers pass whatever they hold, so
// an unknown handle is an error, not a null level.
inline dkGraph* levelOfHandle(double handle) {
  dkGraph* level = dkGraph::getGraphFromHandle(handle, false);
  if (level == nullptr) throw std::invalid_argument("Invalid block diagram handle");
  return level;
}

// A level handed over in code must be there.
inline dkGraph* checkedLevel(dkGraph* level) {
  if (level == nullptr) throw std::invalid_argument("Invalid block diagram graph");
  return level;
}

}  // namespace dk::sysarch::conn_levels
