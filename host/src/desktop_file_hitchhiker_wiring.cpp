// Group routines: the desktop, file and hitchhiker areas.

#include "wiring.h"

namespace quillmere {

// Hands on the virtual-machine handle that startServicesManually sets before it runs the groups.
// The handle can be empty here when no ready session was found.
void createDesktopServices() {
  auto& s = objectSlots;
  build(s.desktopServiceProviderImpl, virtualMachine);
  build(s.desktopJsonSerialization, s.jsonSerializerImpl);
  build(s.desktopMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/desktop"));

  addProvider("connector/v1/desktop", s.desktopServiceProviderImpl);
}

void createFileServices() {
  auto& s = objectSlots;
  // Also taken by createFileUploadServices, which therefore has to stay behind this group in the
  // start order.
  build(s.fileServiceImpl);
  build(s.fileServiceProviderImpl, s.fileServiceImpl);
  build(s.fileJsonSerialization, s.jsonSerializerImpl);
  // The leading '?' makes the file-sharing stage optional: the connector
  // skips it while no provider is added under "connector/v1/fileSharing".
  build(s.fileMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("?connector/v1/fileSharing", "connector/v1/file"));

  addProvider("connector/v1/file", s.fileServiceProviderImpl);
}

void createHitchhikerServices() {
  auto& s = objectSlots;
  // One service object stands behind both providers, so they work on the same state. The message
  // map below leads only to the container provider; "connector/v1/hitchhiker" is in no chain of
  // this group.
  build(s.hitchhikerServiceImpl);
  build(s.hitchhikerServiceProviderImpl, s.hitchhikerServiceImpl);
  build(s.hitchhikerContainerServiceProvider, s.hitchhikerServiceImpl);
  build(s.hitchhikerJsonSerialization, s.jsonSerializerImpl);
  build(s.hitchhikerMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/hitchhikerContainer"));

  addProvider("connector/v1/hitchhikerContainer", s.hitchhikerContainerServiceProvider);
  addProvider("connector/v1/hitchhiker", s.hitchhikerServiceProviderImpl);
}

}  // namespace quillmere
