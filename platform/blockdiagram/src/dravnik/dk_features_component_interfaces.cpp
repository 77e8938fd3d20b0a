/*
 * Defines one global testing hook, described as loading component interfaces from a model package.
 */
#include "dravnik/dk_features_component_interfaces.h"

DkTestingHook DKFEAT_ComponentInterfacesFeat(
    "DKFEAT_ComponentInterfacesFeat",
    "Load the component interfaces of a diagram from its model package.", "dravnik", "Architecture",
    1, nullptr);
