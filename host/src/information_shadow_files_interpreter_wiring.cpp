// Group routines: Information, shadow files and the interpreter services.
// Not wired yet: each routine builds nothing, and stop empties their slots
// all the same.

#include "wiring.h"

namespace quillmere {

void createInformationServices() {}

void createShadowFilesServices() {}

void createInterpreterServices() {}

}  // namespace quillmere
