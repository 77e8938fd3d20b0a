// The mobile-client session of the pairing-key tests, over the routes and
// providers that a whole start of the host builds: the host's router, filters,
// container stages and pairing-key providers, its configuration service for
// the key, and its echo provider behind an "Echo" container message; and the
// requests by other methods than POST, over real connections to the host's
// connector served as the serve command serves it.

#include <boost/make_shared.hpp>

#include "connector/container/v1/container_dispatcher.h"
#include "connector/http/web_server.h"
#include "connector_lifecycle.h"
#include "fl/filesystem.h"
#include "host_state.h"
#include "pairing_key_session_cases.h"
#include "unsealed_method_cases.h"

namespace connector::pairing_key::session_cases {
namespace {

class HostWiredRoutes {
 public:
  static constexpr const char* kEchoAddress = "echo";

  // Bodies go out on the given pool; the host's container stage has its own.
  explicit HostWiredRoutes(const std::shared_ptr<stand_in::WorkerPool>&) : HostWiredRoutes() {}
  HostWiredRoutes() {
    ovm::stand_in::setSessionState(ovm::stand_in::SessionState::ReadyWithVM,
                                   boost::make_shared<ovm::OVM>());
    fl::filesystem::stand_in::setInstallPath(L"/opt/ostrel");
    quillmere::startConnector();
    // What a message map of a service area does for its messages.
    auto& dispatcher = *quillmere::objectSlots.containerDispatcherImpl;
    dispatcher.registerMessageMapping("Echo", Address(kEchoAddress), 0);
    dispatcher.registerMessageFactory("Echo", [](const container::v1::ContainerEntry& entry) {
      return std::make_unique<stand_in::TextMessage>(entry.content);
    });
  }
  ~HostWiredRoutes() {
    quillmere::stopConnector();
    ovm::stand_in::setSessionState(ovm::stand_in::SessionState::NoSession);
  }

  std::shared_ptr<Connector> connector() { return quillmere::objectSlots.connectorImpl2; }
  void setKey(const std::string& key) {
    quillmere::objectSlots.configurationImpl->set("connector.pairingKey.key", std::string(key),
                                                  "user");
  }
  BayeuxPairingKeyServiceProvider& gate() {
    return *quillmere::objectSlots.bayeuxPairingKeyServiceProvider;
  }
  std::unique_ptr<http::WebServer> server() {
    return std::make_unique<http::WebServer>(connector(), http::WebServerSettings{});
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(HostWired, MobileSession, HostWiredRoutes);

}  // namespace
}  // namespace connector::pairing_key::session_cases

namespace connector::pairing_key::unsealed_cases {
INSTANTIATE_TYPED_TEST_SUITE_P(HostWired, UnsealedMethods, session_cases::HostWiredRoutes);
}  // namespace connector::pairing_key::unsealed_cases
