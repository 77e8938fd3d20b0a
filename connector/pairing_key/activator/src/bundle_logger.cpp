#include "ostrel/diagnostic_logger.h"

namespace connector::pairing_key {
namespace {

// The bundle's channel, alive from the loading of the library to its
// unloading. The bundle writes no record to it.
const fl::log::diagnostic_logger bundleLogger("connector::pairing_key");

}  // namespace
}  // namespace connector::pairing_key
