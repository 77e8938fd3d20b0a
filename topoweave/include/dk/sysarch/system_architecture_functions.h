#pragma once

// Architecture derivation and lookup by diagram handle, behind the interpreter
// package's functions of the same names. One thread at a time.

#include "dk/sysarch/topoweave_export.h"
#include "dk/sysarchModel/sysarch_model.h"

namespace dk::sysarch {

// Derives the architecture of the diagram (or subsystem level) of `handle`
// into the system model of the diagram's application manager.
// std::invalid_argument "Invalid block diagram handle" for a handle of no
// diagram or subsystem; std::logic_error "Block diagram has no application
// manager" for a diagram without one.
TOPOWEAVE_API void deriveSystemArchitecture(double handle);
// The system model of the diagram's application manager; fails as above.
TOPOWEAVE_API dk::sysarchModel::arch::SystemModel getArchDataModel(double handle);

}  // namespace dk::sysarch
