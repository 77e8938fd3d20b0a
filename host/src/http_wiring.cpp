// Group routine: the web side. The router with its initial routes, the
// filters most routes pass through, sessions, static content below the
// installation folder, the "unavailable" answer, the HTTP client and manager.

#include <regex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "connector/http/http_router_service_provider.h"
#include "static_content_roots.h"
#include "wiring.h"

namespace quillmere {
namespace {

// The routes the router starts with; route providers of later groups add the
// rest. "connector/v1/httpNonce" is added by the security group and the Bayeux
// hops by the bayeux group, after this table exists.
connector::http::HttpRouter::RouteTable initialRoutes() {
  using connector::Address;
  // Only addresses are stored here, so the table can be filled before a single provider has been
  // added.
  connector::http::HttpRouter::RouteTable routes;
  // The order of the hops matters: the local host filter, session and nonce stages come before the
  // two Bayeux stages.
  routes.emplace_back(
      "/messageservice/async",
      Address("connector/http/localhostFilter", "connector/http/session", "connector/v1/httpNonce",
              "connector/bayeux/http", "connector/bayeux/longPoll"));
  // Leads to the constant provider, which createHttpServices builds with status 503.
  routes.emplace_back("/connector/messagebroker/amf", Address("connector/http/serviceUnavailable"));
  routes.emplace_back(
      "/ostrel/toolbox",
      Address("connector/http/localhostFilter", "connector/http/ostrelToolbox",
              "connector/http/pathFilter", "connector/http/responseHeader",
              "connector/http/session", "connector/v1/httpNonce", "connector/http/staticContent"));
  // The entry with the empty path ends at the same static content provider as the toolbox route,
  // but has neither the toolbox stage nor a session stage.
  routes.emplace_back("", Address("connector/http/localhostFilter", "connector/http/pathFilter",
                                  "connector/http/responseHeader", "connector/v1/httpNonce",
                                  "connector/http/staticContent"));
  return routes;
}

// A refused root is worth a line whatever the lifecycle messages do.
constexpr std::uint32_t kRefusalLogLevel = 2;

// The refusals come back through the argument and are logged one line each; a refused root does
// not by itself end the start here.
StaticContentRoots staticContentRoots() {
  std::vector<std::string> refusals;
  StaticContentRoots roots = buildStaticContentRoots(refusals);
  for (const std::string& line : refusals) hostLogger.log(kRefusalLogLevel, line);
  return roots;
}

}  // namespace

// Takes the connector, administration, JSON serialiser and configuration from the core groups.
// Later groups take the router built here for their route providers, and the session manager for
// client information and asynchronous evaluation, so this group has to stay ahead of them.
void createHttpServices() {
  using namespace connector::http;
  // Routes and roots are prepared before the first build, so an exception from either leaves this
  // group's slots untouched.
  auto routes = initialRoutes();
  auto roots = staticContentRoots();
  // Stays empty; it exists only to be moved into the static content service.
  std::map<std::string, std::wstring> secondMap;

  auto& s = objectSlots;
  // Given the manager's address and not the object: the manager provider is built further down and
  // added at the end.
  build(s.httpCommandProvider, s.connectorImpl2, s.administrationImpl,
        connector::Address("connector/http/manager"));
  build(s.httpConstantServiceProvider, std::uint16_t{503}, std::string());
  // Both this filter and the local host filter below are built with 404, but each with its own
  // text.
  build(s.httpPathFilterServiceProvider, HttpPathFilterServiceProvider::defaultWhiteList(),
        std::uint16_t{404}, std::string("File not found."));
  build(s.httpResponseHeaderServiceProvider,
        HttpResponseHeaderServiceProvider::defaultHeaderRules());
  // The table is moved into the router, so the local variable must not be used after this. Further
  // routes go through the router object, which later route providers receive as an argument.
  build(s.httpRouterImpl, std::move(routes));
  build(s.httpRouterServiceProvider, s.httpRouterImpl);
  build(s.httpManagerJsonSerialization, s.jsonSerializerImpl);
  build(s.httpManagerServiceProviderImpl, s.connectorImpl2);
  // A single session manager, shared by the session provider and by later groups; a second one
  // would split the sessions between them.
  build(s.httpSessionManagerImpl);
  build(s.httpSessionServiceProvider, s.httpSessionManagerImpl);
  build(s.ostrelToolboxStaticContentServiceProvider);
  build(s.pocoHttpClientServiceProvider);
  build(s.httpLocalHostFilterServiceProvider, s.configurationImpl,
        HttpLocalHostFilterServiceProvider::defaultWhiteList(), std::uint16_t{404},
        std::string("Not Found."));
  // The roots are moved away here. The service then backs both the content provider and the
  // manager provider below, so it has to be built before them.
  build(s.staticContentServiceImpl, s.configurationImpl, std::move(roots), std::move(secondMap),
        false);
  build(s.staticContentServiceProvider, s.staticContentServiceImpl);
  build(s.staticContentManagerServiceProviderImpl, s.staticContentServiceImpl);
  build(s.staticContentManagerJsonSerialization, s.jsonSerializerImpl);

  // Providers are added once every object of the group is built, so an exception in a build leaves
  // none of this group's addresses on the connector.
  addProvider("connector/http/manager", s.httpManagerServiceProviderImpl);
  addProvider("connector/http/router", s.httpRouterServiceProvider);
  addProvider("connector/http/staticContentManager", s.staticContentManagerServiceProviderImpl);
  addProvider("connector/http/staticContent", s.staticContentServiceProvider);
  addProvider("connector/http/pathFilter", s.httpPathFilterServiceProvider);
  addProvider("connector/http/localhostFilter", s.httpLocalHostFilterServiceProvider);
  addProvider("connector/http/responseHeader", s.httpResponseHeaderServiceProvider);
  addProvider("connector/http/serviceUnavailable", s.httpConstantServiceProvider);
  addProvider("connector/http/ostrelToolbox", s.ostrelToolboxStaticContentServiceProvider);
  addProvider("connector/http/session", s.httpSessionServiceProvider);
  // The last hop in the chains of the cloud-drive clients and the login client, which are built by
  // later groups.
  addProvider("connector/http/client", s.pocoHttpClientServiceProvider);
}

}  // namespace quillmere
