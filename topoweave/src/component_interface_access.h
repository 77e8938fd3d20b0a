#pragma once

#include <string>

#include "dk/sysarchModel/sysarch_model.h"

class DKRootBD;

namespace dk::sysarch::design::detail {

// The owned catalog of the system model of the diagram's architecture;
// std::logic_error when the diagram or its application manager is missing.
dk::sysarchModel::arch::ModelCatalog modelCatalogOf(const DKRootBD* blockDiagram);

// Fails with std::invalid_argument naming `what` when `p` is null.
void requireArgument(const void* p, const char* what);

}  // namespace dk::sysarch::design::detail
