// Group routines: the cloud-drive clients and the file areas that rest on
// them or on the local file service: file sharing, multipart upload and file
// versioning.

#include "endpoint_settings.h"
#include "wiring.h"

namespace quillmere {
namespace {

// Used without asking the logger first whether the level is on, unlike logLifecycle.
constexpr std::uint32_t kRefusalLogLevel = 2;

std::string cloudDriveEndpoint() {
  EndpointValue endpoint = readEndpoint(kCloudDriveEndpoint);
  if (endpoint.refusal) hostLogger.log(kRefusalLogLevel, *endpoint.refusal);
  return endpoint.address;
}

}  // namespace

// Takes the connector and the configuration from the core groups, so it has to run after them. The
// clients built here are constructor arguments of the file sharing and file versioning groups.
void createPvxServices() {
  using connector::Address;
  auto& s = objectSlots;
  // Read once for all four providers, so they share one address and a refused setting is logged a
  // single time.
  const std::string endpoint = cloudDriveEndpoint();
  // Each client's chain starts at its own provider and goes on to the HTTP
  // client.
  build(s.pvxSessionClient, s.connectorImpl2,
        Address("connector/pvx/session", "connector/http/client"),
        std::string("Embedded Connector"), std::string(), std::string("en_US"));
  build(s.pvxSessionClientServiceProvider, s.configurationImpl, endpoint);
  // The three clients from here on take the session client as an argument, so its slot must be
  // filled before theirs.
  build(s.fileAccessClient, s.pvxSessionClient, s.connectorImpl2,
        Address("connector/pvx/fileAccess", "connector/http/client"));
  build(s.fileAccessClientServiceProvider, s.configurationImpl, endpoint);
  build(s.accessControlClient, s.pvxSessionClient, s.connectorImpl2,
        Address("connector/pvx/accessControl", "connector/http/client"));
  build(s.accessControlClientServiceProvider, s.configurationImpl, endpoint);
  build(s.versioningClient, s.pvxSessionClient, s.connectorImpl2,
        Address("connector/pvx/versioning", "connector/http/client"));
  build(s.versioningClientServiceProvider, s.configurationImpl, endpoint);

  // Each address is the first hop of the matching client's chain. The second hop,
  // "connector/http/client", was added by createHttpServices earlier in the start.
  addProvider("connector/pvx/session", s.pvxSessionClientServiceProvider);
  addProvider("connector/pvx/fileAccess", s.fileAccessClientServiceProvider);
  addProvider("connector/pvx/accessControl", s.accessControlClientServiceProvider);
  addProvider("connector/pvx/versioning", s.versioningClientServiceProvider);
}

// Must follow createPvxServices: both builds below copy from the session and access control slots,
// which are empty until then.
void createFileSharingServices() {
  auto& s = objectSlots;
  build(s.fileServiceProviderSharing, s.pvxSessionClient, s.accessControlClient);
  build(s.fileSharingServicePvx, s.pvxSessionClient, s.accessControlClient);
  build(s.fileSharingServiceProviderImpl, s.fileSharingServicePvx);
  build(s.fileSharingJsonSerialization, s.jsonSerializerImpl);
  build(s.fileSharingMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/sharing"));

  // The file message map's optional first hop, "?connector/v1/fileSharing".
  addProvider("connector/v1/fileSharing", s.fileServiceProviderSharing);
  addProvider("connector/v1/sharing", s.fileSharingServiceProviderImpl);
}

void createFileUploadServices() {
  auto& s = objectSlots;
  build(s.multipartUploadServiceImpl);
  // Rests on the local file service that createFileServices built, not on a cloud-drive client.
  build(s.multipartUploadServiceProvider, s.fileServiceImpl, s.multipartUploadServiceImpl);
  // The chain holds addresses, not providers: "connector/v1/httpNonce" is added only later, by
  // createSecurityServices.
  build(s.multipartUploadRouteProvider, s.httpRouterImpl,
        connector::Address("connector/http/localhostFilter", "connector/v1/httpNonce",
                           "connector/v1/fileUpload"));

  addProvider("connector/v1/fileUpload", s.multipartUploadServiceProvider);
}

void createFileVersioningServices() {
  auto& s = objectSlots;
  // Needs three of the cloud-drive clients, so createPvxServices has to come first.
  build(s.fileVersioningServicePvx, s.pvxSessionClient, s.versioningClient, s.fileAccessClient);
  build(s.fileVersioningServiceProviderImpl, s.fileVersioningServicePvx);
  build(s.fileVersioningJsonSerialization, s.jsonSerializerImpl);
  build(s.fileVersioningMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/versioning"));

  addProvider("connector/v1/versioning", s.fileVersioningServiceProviderImpl);
}

}  // namespace quillmere
