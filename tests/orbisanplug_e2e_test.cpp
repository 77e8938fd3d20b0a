// The pairing-key plug-in bundle as the micro-services framework loads it:
// installed from liborbisanplug.so, its factories appear once a host bundle
// registers the connector, a configuration service and the HTTP router; a
// client bundle then gets the providers and a mobile client pairs over the
// bundle's own hop chains.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/http/http_response.h"
#include "connector/http/http_route_provider.h"
#include "connector/http/http_router.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/stand_in/mobile_route_hops.h"
#include "connector/us_common/interface_ids.h"
#include "mobile_outside_hops.h"
#include "ostrel/diagnostic_logger.h"
#include "stream_doubles.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"
#include "watchdog.h"

namespace connector::pairing_key {
namespace {

using common::DataBuffer;
using http::HttpRequest;

const std::string kKey = "bundle-pairing-key";
// These strings serve both as classifiers in the framework and as addresses on the connector.
// kPairingKey is the classifier of two services, a ServiceProvider and an HttpRouteProvider, so a
// lookup needs the interface as well.
const std::string kPairingKey = "connector/v1/pairingKey";
const std::string kLengthCheck = "connector/v1/pairingKey/lengthCheck";
const std::string kBayeux = "connector/v1/pairingKey/bayeux";

std::string seal(const std::string& text) {
  return encryptWithKey(kKey, DataBuffer(text)).toString();
}

// A library location can yield several bundles or none; just one is accepted, so that front() is
// unambiguous. The exception fails the test at once, also when thrown from the fixture's
// constructor.
us::Bundle* installAndStart(us::BundleContext* context, const std::string& location) {
  std::vector<us::Bundle*> bundles = context->InstallBundles(location);
  if (bundles.size() != 1) throw std::runtime_error("no single bundle in " + location);
  bundles.front()->Start();
  return bundles.front();
}

// The filter, for instance (classifier=connector/v1/pairingKey), matches the whole value, so the
// longer addresses that begin with it stay out. Null stands for a missing service and for an
// ambiguous one alike. Dropping the last copy of the returned pointer gives the service back for
// that bundle.
template <typename I>
std::shared_ptr<I> getByClassifier(us::BundleContext* context, const std::string& classifier) {
  auto references = context->GetServiceReferences<I>("(classifier=" + classifier + ")");
  if (references.size() != 1) return nullptr;
  return context->GetService(references.front());
}

// Starts a framework with the plug-in, a host and a client bundle, but leaves the host's services
// unregistered until publishServices, so that tests can watch the plug-in on both sides of that
// moment. The services published are the fixture's own connector, router and configuration, so
// what the plug-in does to them can be checked directly on these members.
class OrbisanplugEndToEndTest : public ::testing::Test {
 protected:
  OrbisanplugEndToEndTest() {
    framework->Start();
    plugin = installAndStart(framework->GetBundleContext(), ORBISANPLUG_LIBRARY);
    host = installAndStart(framework->GetBundleContext(), HOST_BUNDLE_LIBRARY)->GetBundleContext();
    client =
        installAndStart(framework->GetBundleContext(), CLIENT_BUNDLE_LIBRARY)->GetBundleContext();
    configuration->set("connector.pairingKey.key", std::string(kKey), "user");
    testing::addOutsideHops(*connector, router, pool);
  }
  // Stop is called from the destructor body because members are destroyed only after it:
  // connector, router and configuration still exist at that point.
  ~OrbisanplugEndToEndTest() override { framework->Stop(); }

  void publishServices() {
    registrations.push_back(host->RegisterService<Connector>(connector));
    registrations.push_back(host->RegisterService<configuration::Configuration>(configuration));
    registrations.push_back(host->RegisterService<http::HttpRouter>(router));
  }

  // An entry reads like "connector.ServiceProvider/1.0 connector/v1/pairingKey". The interface id
  // keeps the provider and the route provider with the same classifier apart; without it four
  // factories would give three strings. Only references are looked up, no service is fetched, so
  // the call puts nothing on the connector.
  std::set<std::string> factoryClassifiers() {
    std::set<std::string> out;
    for (const auto& r : client->GetServiceReferences<ServiceProvider>()) {
      out.insert(r.GetInterfaceId() + " " + r.GetProperty("classifier").ToString());
    }
    for (const auto& r : client->GetServiceReferences<http::HttpRouteProvider>()) {
      out.insert(r.GetInterfaceId() + " " + r.GetProperty("classifier").ToString());
    }
    return out;
  }

  // Addresses only the router, which chooses the hop chain by the request's path, and blocks until
  // the reply is there.
  std::unique_ptr<Message> send(std::unique_ptr<HttpRequest> request) {
    return connector->handle(std::move(request), Address("connector/http/router")).get();
  }

  fl::log::capturing_sink log;  // keeps the gate's records off the test output
  std::shared_ptr<us::Framework> framework = us::FrameworkFactory().NewFramework();
  us::Bundle* plugin = nullptr;
  us::BundleContext* host = nullptr;
  us::BundleContext* client = nullptr;
  std::shared_ptr<stand_in::WorkerPool> pool = std::make_shared<stand_in::WorkerPool>(4);
  std::shared_ptr<configuration::ConfigurationImpl> configuration =
      std::make_shared<configuration::ConfigurationImpl>();
  std::shared_ptr<Connector> connector = std::make_shared<Connector>("default");
  std::shared_ptr<http::HttpRouterImpl> router = std::make_shared<http::HttpRouterImpl>();
  std::vector<us::ServiceRegistrationBase> registrations;
};

// The host's services are not published here: the bundle is active and its manifest readable while
// it still waits for them.
TEST_F(OrbisanplugEndToEndTest, LoadedBundleCarriesItsManifest) {
  EXPECT_EQ(plugin->GetSymbolicName(), "com_tarnwell_orbisanplug");
  EXPECT_EQ(plugin->GetProperty("bundle.vendor").ToString(), "Tarnwell");
  EXPECT_EQ(plugin->GetProperty("zq.clientdir").ToString(), "connector/pairing_key/activator");
  EXPECT_EQ(plugin->GetProperty("zq.installpath").ToString(),
            "bin/win64/connector_plugins/connector/pairing_key/orbisanplug.dll");
  EXPECT_EQ(plugin->GetProperty("zq.component.name").ToString(), "connector/pairing_key");
  EXPECT_EQ(plugin->GetState(), us::Bundle::STATE_ACTIVE);
}

TEST_F(OrbisanplugEndToEndTest, FactoriesAppearOnlyOnceTheHostsServicesAreRegistered) {
  EXPECT_TRUE(factoryClassifiers().empty());
  publishServices();
  const std::set<std::string> expected = {
      "connector.ServiceProvider/1.0 " + kPairingKey,
      "connector.ServiceProvider/1.0 " + kLengthCheck,
      "connector.ServiceProvider/1.0 " + kBayeux,
      "connector.http.HttpRouteProvider/1.0 " + kPairingKey,
  };
  EXPECT_EQ(factoryClassifiers(), expected);
  for (const auto& r : client->GetServiceReferences<ServiceProvider>()) {
    EXPECT_EQ(r.GetBundle(), plugin);
  }
  // The host's services stay registered, so the factories disappear because of the stop alone.
  plugin->Stop();
  EXPECT_TRUE(factoryClassifiers().empty());
}

TEST_F(OrbisanplugEndToEndTest, MobileClientPairsOverTheBundlesChainsAndUngetRemovesEverything) {
  publishServices();
  auto httpProvider = getByClassifier<ServiceProvider>(client, kPairingKey);
  auto lengthCheck = getByClassifier<ServiceProvider>(client, kLengthCheck);
  auto gate = getByClassifier<ServiceProvider>(client, kBayeux);
  // No call is made through this pointer, but holding it keeps the bundle's routes on the router,
  // which both requests below depend on.
  auto routes = getByClassifier<http::HttpRouteProvider>(client, kPairingKey);
  ASSERT_TRUE(httpProvider && lengthCheck && gate && routes);
  EXPECT_EQ(connector->getServiceProvider(kBayeux), gate);
  EXPECT_EQ(connector->getServiceProvider(kPairingKey), httpProvider);

  // Websocket pairing over the async chain.
  auto upgrade = std::make_unique<HttpRequest>("get", "/messageservice/async/pairingkey",
                                               http::HeaderMap{{"upgrade", "websocket"}},
                                               http::HeaderMap{{"pem", makePairingToken(kKey)}});
  std::unique_ptr<Message> reply = send(std::move(upgrade));
  // socket points into reply, so reply has to stay alive for the whole exchange.
  auto* socket = dynamic_cast<http::WebSocket*>(reply.get());
  ASSERT_NE(socket, nullptr);
  auto toClient = std::make_shared<testing::ItemSink<http::WebSocketFrame>>();
  auto fromClient = std::make_shared<testing::ItemSource<http::WebSocketFrame>>();
  socket->outgoing->subscribe(toClient);
  fromClient->subscribe(socket->incoming);
  ASSERT_TRUE(fromClient->push(http::WebSocketFrame{DataBuffer(seal("ping"))}));
  ASSERT_TRUE(toClient->waitForItems(1));
  EXPECT_EQ(decryptWithKey(kKey, toClient->items()[0].payload).toString(), "echo: ping");

  // A sealed JSON request over the JSON chain.
  const std::string body =
      R"({"messages":{"ClientType":[{"content":"mobile","properties":{"pklen":")" +
      std::to_string(kKey.size()) + R"("}}],"Echo":[{"content":"hello"}]}})";
  // The body is sealed as a whole, including its pklen of 18, the length of kKey. The length check
  // can therefore read the claim only after the pairing-key hop has opened the body.
  auto post = std::make_unique<HttpRequest>("post", "/messageservice/json/pairingkey",
                                            http::HeaderMap{}, http::HeaderMap{},
                                            stand_in::makeStreamedBody(pool, seal(body), 7));
  std::unique_ptr<Message> answer = send(std::move(post));
  auto* response = dynamic_cast<http::HttpResponse*>(answer.get());
  ASSERT_NE(response, nullptr);
  ASSERT_EQ(response->status, 200);
  EXPECT_EQ(decryptWithKey(kKey, DataBuffer(stand_in::readWholeBody(response->body))).toString(),
            R"({"replies":{"Echo":["echo: hello"]}})");

  // Giving everything back takes the providers off the connector and the
  // routes off the router.
  httpProvider.reset();
  lengthCheck.reset();
  gate.reset();
  routes.reset();
  for (const std::string& address : {kPairingKey, kLengthCheck, kBayeux}) {
    EXPECT_EQ(connector->getServiceProvider(address), nullptr) << address;
  }
  // addOutsideHops lays no route, so an empty list means that the bundle's own routes are gone.
  EXPECT_TRUE(router->listRoutes().empty());
}

TEST_F(OrbisanplugEndToEndTest, ProviderSharedByTwoBundlesIsAddedOnceAndRemovedAfterTheLast) {
  publishServices();
  us::BundleContext* other =
      installAndStart(framework->GetBundleContext(), OTHER_BUNDLE_LIBRARY)->GetBundleContext();
  auto first = getByClassifier<ServiceProvider>(client, kBayeux);
  auto second = getByClassifier<ServiceProvider>(other, kBayeux);
  // Rules out null first; two failed lookups would otherwise compare equal below.
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  first.reset();
  EXPECT_EQ(connector->getServiceProvider(kBayeux), second);
  // Taken before the reset, so that expired() can tell whether a strong copy sharing this
  // ownership was left behind.
  std::weak_ptr<ServiceProvider> last = second;
  second.reset();
  EXPECT_EQ(connector->getServiceProvider(kBayeux), nullptr);
  EXPECT_TRUE(last.expired());
}

// Run under ThreadSanitizer in CI: the host withdraws and renews the
// configuration service while two client bundles get and give back the
// websocket gate. The watchdog ends the program on a deadlock.
TEST_F(OrbisanplugEndToEndTest, ServicesComingAndGoingWhileTwoBundlesGetAndUnget) {
  constexpr int kRounds = 100;
  bundle_test::Watchdog watchdog("bundle services coming and going");
  // publishServices is not used because it would leave a configuration registered throughout, and
  // the rounds below could then never take the last one away.
  registrations.push_back(host->RegisterService<Connector>(connector));
  registrations.push_back(host->RegisterService<http::HttpRouter>(router));
  us::BundleContext* other =
      installAndStart(framework->GetBundleContext(), OTHER_BUNDLE_LIBRARY)->GetBundleContext();

  std::atomic<bool> running{true};
  std::vector<std::thread> users;
  for (us::BundleContext* user : {client, other}) {
    // user is captured by value because the loop variable changes. While the configuration is away
    // the lookup can return null, and reset on a null pointer does nothing.
    users.emplace_back([&running, user] {
      while (running) getByClassifier<ServiceProvider>(user, kBayeux).reset();
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    // Each round registers and withdraws at once, so the gets in the two threads can fall before,
    // between or after these steps.
    host->RegisterService<configuration::Configuration>(configuration).Unregister();
  }
  // Has to come before the joins, as the users loop until they see it. No ASSERT stands between
  // thread start and join: its early return would destroy joinable threads and end the program.
  running = false;
  for (auto& user : users) user.join();

  EXPECT_EQ(connector->getServiceProvider(kBayeux), nullptr);
  // The route factory needs no configuration, so it outlasts the rounds, while the three provider
  // factories went with the last withdrawal.
  EXPECT_EQ(factoryClassifiers(),
            std::set<std::string>{"connector.http.HttpRouteProvider/1.0 " + kPairingKey});
  // The bundle still serves once the configuration is back.
  registrations.push_back(host->RegisterService<configuration::Configuration>(configuration));
  auto gate = getByClassifier<ServiceProvider>(client, kBayeux);
  ASSERT_TRUE(gate);
  EXPECT_EQ(connector->getServiceProvider(kBayeux), gate);
}

}  // namespace
}  // namespace connector::pairing_key
