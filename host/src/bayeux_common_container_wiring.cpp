// Group routines: Bayeux messaging, the common services (echo, logging, connector commands) and
// container dispatch. Not wired yet: each routine builds nothing, and stop empties their slots all
// the same.

#include "wiring.h"

namespace quillmere {

void createBayeuxServices() {}

void createCommonServices() {}

void createContainerServices() {}

}  // namespace quillmere
