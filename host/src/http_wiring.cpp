// Group routines: HTTP: router, filters, static content, sessions, the HTTP manager and client.
// Not wired yet: each routine builds nothing, and stop empties their slots
// all the same.

#include "wiring.h"

namespace quillmere {

void createHttpServices() {}

}  // namespace quillmere
