#pragma once

#include "dravnik/dk_testing_hook.h"

// Whether diagrams load their component interfaces from the model package
// (a value above 0). On by default.
extern DkTestingHook DKFEAT_ComponentInterfacesFeat;
