#include "connector_lifecycle.h"

#include "connector/common/tick_manager.h"
#include "connector/http/poco_https_server.h"
#include "connector/jni_native_bridge/native_bridge.h"
#include "connector_registration.h"
#include "group_routines.h"
#include "host_state.h"
#include "services/shutdown.h"

namespace quillmere {
namespace {

// Stops the connector when the environment shuts down. Registered once per
// process; the environment's registry owns it from then on.
class MicroServicesShutdown : public ShutdownObject {
 public:
  MicroServicesShutdown() : ShutdownObject("MicroServicesShutdown") {}
  ~MicroServicesShutdown() override = default;
  void shutdown() override { stopConnector(); }
};

// The virtual machine is taken only from a session that exists, is ready and
// has one; otherwise the handle keeps what it had.
void takeCurrentVirtualMachine(const boost::shared_ptr<ovm::Session>& session) {
  if (!session || !session->isReady() || !session->getOVM()) return;
  virtualMachine = ovm::Factory::getCurrentLocalOVM();
}

// A start that failed midway left its connector, with the providers added
// so far, and maybe its registration. Without this a client looking up the
// connector could reach the dead one while a second is built.
void withdrawFailedAttempt() {
  withdrawConnectorRegistration();
  if (const auto& stale = objectSlots.connectorImpl2) {
    for (const std::string& address : stale->listServiceProviders()) {
      stale->removeServiceProvider(address);
    }
  }
}

}  // namespace

void startConnector() {
  if (connectorStarted) return;
  logLifecycle("Starting Connector Framework");
  connector::http::PocoHttpsServer::initializeConnectorSSL();
  if (!shutdownHookRegistered) {
    ShutdownRegistry::RegisterObject(new MicroServicesShutdown);
    shutdownHookRegistered = true;
  }
  startServicesManually();
  connectorStarted = true;
}

void startServicesManually() {
  logLifecycle("Starting services manually");
  boost::shared_ptr<ovm::Session> session = ovm::ProcessSession::session();
  takeCurrentVirtualMachine(session);
  withdrawFailedAttempt();
  for (const GroupRoutine& group : kGroupRoutines) group.run();
  logLifecycle("Done starting services manually");
}

void stopConnector() {
  if (!connectorStarted) return;
  logLifecycle("Stopping Connector Framework");
  stopServicesManually();
  connectorStarted = false;
}

// Each step is marked done as soon as it has run, so a stop that failed
// midway is finished by the next one instead of walking an emptied slot or
// withdrawing the registration twice.
void stopServicesManually() {
  logLifecycle("Stopping services manually");
  if (stopProgress < StopProgress::ProvidersRemoved) {
    if (const auto& connector = objectSlots.connectorImpl2) {
      for (const std::string& address : connector->listServiceProviders()) {
        connector->removeServiceProvider(address);
      }
    }
    stopProgress = StopProgress::ProvidersRemoved;
  }
  if (stopProgress < StopProgress::RegistrationWithdrawn) {
    withdrawConnectorRegistration();
    stopProgress = StopProgress::RegistrationWithdrawn;
  }
  if (stopProgress < StopProgress::BridgeDetached) {
    connector::jni_native_bridge::setConnector(nullptr);
    connector::jni_native_bridge::setJavaConverter(nullptr);
    stopProgress = StopProgress::BridgeDetached;
  }
  if (stopProgress < StopProgress::SlotsReleased) {
    releaseObjectSlots(objectSlots);
    stopProgress = StopProgress::SlotsReleased;
  }
  if (stopProgress < StopProgress::TickManagerDestroyed) {
    connector::common::TickManager::destructInstance();
    stopProgress = StopProgress::TickManagerDestroyed;
  }
  virtualMachine.reset();
  stopProgress = StopProgress::NotStopping;
  logLifecycle("Done stopping services manually");
}

}  // namespace quillmere
