// Group routines: Desktop, file and hitchhiker services.
// Not wired yet: each routine builds nothing, and stop empties their slots
// all the same.

#include "wiring.h"

namespace quillmere {

void createDesktopServices() {}

void createFileServices() {}

void createHitchhikerServices() {}

}  // namespace quillmere
