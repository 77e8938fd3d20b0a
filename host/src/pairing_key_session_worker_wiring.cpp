// Group routines: Pairing key, session and worker services.
// Not wired yet: each routine builds nothing, and stop empties their slots
// all the same.

#include "wiring.h"

namespace quillmere {

void createPairingKeyServices() {}

void createSessionServices() {}

void createWorkerServices() {}

}  // namespace quillmere
