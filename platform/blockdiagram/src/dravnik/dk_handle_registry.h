#pragma once

class DKObject;

// The process-wide table of live objects by handle.
namespace dravnik_internal {
double registerObject(DKObject* object);
void unregisterObject(double handle);
DKObject* findObject(double handle);
}  // namespace dravnik_internal
