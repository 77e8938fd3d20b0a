#pragma once

// Helpers that the connectivity graphs share: port names for debug lines and
// statistics, the subsystem test, uuids, and the hook that switches the debug
// lines on. One thread at a time.

#include <string>

#include <boost/uuid/uuid.hpp>

#include "dk/sysarch/topoweave_export.h"
#include "dravnik/dk_block.h"
#include "dravnik/dk_port.h"
#include "dravnik/dk_testing_hook.h"

// Switches the debug lines of the connectivity graphs on (a value above 0).
// Constant-initialised, so it holds the hook's address from the moment the
// library is loaded, before any initialiser of any library runs. Consult it
// with isOn() or getValue(): each read counts one access.
extern "C" TOPOWEAVE_API DkTestingHook* DKFEAT_SystemsEngineeringGraphDebug;

namespace dk::sysarch {

// The next version-4 uuid of one generator that lives as long as the library.
// Not locked: callers use it from one thread at a time.
TOPOWEAVE_API boost::uuids::uuid newRandomUuid();

// True when the block's type code is that of a subsystem (131); false for null.
TOPOWEAVE_API bool isSubsystemBlock(const DKBlock* block);

// The name of a port in debug lines and statistics:
//  - of a subsystem: "<subsystem>:<inner Inport or Outport block>", never
//    numbered; a port with no inner block gets its plain name instead;
//  - of any other block: the plain name, numbered when the block has more
//    than one port of the port's direction.
// Fails with std::invalid_argument for a null port.
TOPOWEAVE_API std::wstring getPortName(const dkPort* port);

// getPortName of the port of a handle; std::invalid_argument when no live
// port has the handle.
TOPOWEAVE_API std::wstring getPortNameFromHandle(double portHandle);

// The name of the block inside the port's subsystem that stands for the port:
// the Outport block for an output port, the Inport block for any other kind,
// by the port's index. Empty when there is no such block.
TOPOWEAVE_API std::wstring getSubsystemPortBlockName(const dkPort* port);

// "<block>:in" for an input port, "<block>:out" for any other kind, followed
// by "(<index>)" when `numbered`.
TOPOWEAVE_API std::wstring makePlainPortName(const dkPort* port, bool numbered);

}  // namespace dk::sysarch
