/*
 * Defines the one instance of the state shared by the start, stop and group routines, and empties
 * the slots in the order host_slots.def lists them.
 */
#include "host_state.h"

namespace quillmere {

bool connectorStarted = false;
bool shutdownHookRegistered = false;
fl::log::diagnostic_logger hostLogger("connector::us_ostrel_host");
ObjectSlots objectSlots;
boost::shared_ptr<ovm::OVM> virtualMachine;
StopProgress stopProgress = StopProgress::NotStopping;

void releaseObjectSlots(ObjectSlots& slots) {
#define TW_HOST_SLOT(NS, NAME, MEMBER) \
  if (slots.MEMBER) slots.MEMBER.reset();
#include "host_slots.def"
#undef TW_HOST_SLOT
}

}  // namespace quillmere
