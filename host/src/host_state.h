#pragma once

// The host-wide state: started flags, the object slots and the
// virtual-machine handle (the connector's registration is kept by
// connector_registration.cpp). All of it belongs to the start and stop
// routines and to the group routines they run; it has no lock of its own,
// because every caller holds builtinMutex or is the environment's shutdown,
// which runs after the interpreter has stopped calling built-ins.

#include <memory>

#include <boost/shared_ptr.hpp>

#include "connector/connector_impl2.h"
#include "connector/json/json_serializer_impl.h"
#include "connector/stand_in/outside_classes.h"
#include "ostrel/diagnostic_logger.h"
#include "ovm/ovm.h"

// Every slot class is declared here, so that a slot exists before the group
// that fills it is written; the definitions come from the headers of the
// outside classes (or this system's own libraries) that each group includes.
#define TW_HOST_SLOT(NS, NAME, MEMBER) \
  namespace NS {                       \
  class NAME;                          \
  }
#include "host_slots.def"
#undef TW_HOST_SLOT

namespace quillmere {

struct ObjectSlots {
#define TW_HOST_SLOT(NS, NAME, MEMBER) std::shared_ptr<NS::NAME> MEMBER;
#include "host_slots.def"
#undef TW_HOST_SLOT
};

// Empties every slot in the release order.
void releaseObjectSlots(ObjectSlots& slots);

// How far a stop got, so that a stop that failed midway can be run again and
// do only what is left (the steps of stopServicesManually, in order).
enum class StopProgress {
  NotStopping,
  ProvidersRemoved,
  RegistrationWithdrawn,
  BridgeDetached,
  SlotsReleased,
  TickManagerDestroyed,
};

extern bool connectorStarted;
extern bool shutdownHookRegistered;
extern fl::log::diagnostic_logger hostLogger;
extern ObjectSlots objectSlots;
extern boost::shared_ptr<ovm::OVM> virtualMachine;
extern StopProgress stopProgress;

// The level of every start and stop message.
inline constexpr std::uint32_t kLifecycleLogLevel = 8;

// Writes the message at the lifecycle level; formats nothing when the level
// is off.
inline void logLifecycle(const char* message) {
  if (hostLogger.enabled(kLifecycleLogLevel)) hostLogger.log(kLifecycleLogLevel, message);
}

}  // namespace quillmere
