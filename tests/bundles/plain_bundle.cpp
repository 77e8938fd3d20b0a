// A bundle with no activator of its own: the tests use its context to
// register, get and release services as that bundle. US_BUNDLE_NAME names it.

#include "us/usBundleInitialization.h"

US_INITIALIZE_BUNDLE
