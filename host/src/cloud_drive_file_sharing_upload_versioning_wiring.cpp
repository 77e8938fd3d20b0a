// Group routines: Cloud-drive clients, file sharing, file upload and file versioning.
// Not wired yet: each routine builds nothing, and stop empties their slots
// all the same.

#include "wiring.h"

namespace quillmere {

void createPvxServices() {}

void createFileSharingServices() {}

void createFileUploadServices() {}

void createFileVersioningServices() {}

}  // namespace quillmere
