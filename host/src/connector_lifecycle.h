#pragma once

// Start and stop of the connector. Called by the built-ins with builtinMutex
// held, and (stop) by the environment's shutdown without it. Both may throw.

namespace quillmere {

// Does nothing while started. Otherwise builds every object, registers the
// connector and marks the connector started once every group has run.
void startConnector();
// Does nothing while not started. Otherwise takes everything down again.
void stopConnector();

void startServicesManually();
void stopServicesManually();

}  // namespace quillmere
