#pragma once

#include <us/usFramework.h>

#include <memory>

// The environment's access to the micro-services framework of the process.
namespace foundation::cppmicroservices {

// The process's framework: made and started on the first call, the same
// object afterwards. Empty when the process has no framework (see
// testing::setFrameworkAvailable). Thread-safe.
std::shared_ptr<us::Framework> getFramework();

namespace testing {

// With false, getFramework returns an empty pointer, as in a process without
// a framework; true restores it (the framework made before, if any). On at
// start.
void setFrameworkAvailable(bool available);

// Stops the process framework and forgets it, so that the next getFramework
// makes a fresh one. Contexts and registrations of the old framework are
// dead afterwards: call it between tests, after their users have stopped.
void resetFramework();

}  // namespace testing
}  // namespace foundation::cppmicroservices
