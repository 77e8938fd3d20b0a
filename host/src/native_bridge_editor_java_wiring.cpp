// Group routines: The native bridge, the editor and the Java bridges (object service, JSON, message
// service). Not wired yet: each routine builds nothing, and stop empties their slots all the same.

#include "wiring.h"

namespace quillmere {

void createJniNativeBridgeServices() {}

void createEditorServices() {}

void createJniTavoServices() {}

void createJniJsonServices() {}

void createJniMessageServices() {}

}  // namespace quillmere
