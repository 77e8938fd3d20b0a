// Group routines: Login, the REST interface and security (nonces, compute).
// Not wired yet: each routine builds nothing, and stop empties their slots
// all the same.

#include "wiring.h"

namespace quillmere {

void createLoginServices() {}

void createRestServices() {}

void createSecurityServices() {}

}  // namespace quillmere
