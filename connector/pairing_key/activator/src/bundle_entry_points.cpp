// The framework's three entry points for the bundle "com_tarnwell_orbisanplug",
// found by name in the loaded library.

#include "connector/pairing_key/activator.h"
#include "us/usBundleInitialization.h"

US_INITIALIZE_BUNDLE
US_EXPORT_BUNDLE_ACTIVATOR(connector::pairing_key::Activator)
