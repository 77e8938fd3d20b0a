// Group routines: client information and the client-type stage, shadow
// files and mobile configuration, and interpreter evaluation.

#include "wiring.h"

namespace quillmere {

// Needs the session manager from createHttpServices and the virtual-machine handle taken at the
// start.
void createInformationServices() {
  auto& s = objectSlots;
  // Has no message map in this group; it is reached only under the address added below.
  build(s.clientTypeServiceProvider);
  build(s.informationServiceProviderImpl, s.httpSessionManagerImpl, virtualMachine);
  build(s.informationJsonSerialization, s.jsonSerializerImpl);
  build(s.informationMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/information"));

  addProvider("connector/v1/clientType", s.clientTypeServiceProvider);
  addProvider("connector/v1/information", s.informationServiceProviderImpl);
}

// Builds from the bottom up: the path manager and behaviors go into the shadow service, which in
// turn goes into two providers. Changing the order would pass on an empty slot.
void createShadowFilesServices() {
  auto& s = objectSlots;
  build(s.behaviorsImpl);
  build(s.pathManagerImpl, virtualMachine);
  build(s.shadowServiceImpl, s.pathManagerImpl, s.behaviorsImpl);
  build(s.shadowServiceProviderImpl, s.shadowServiceImpl);
  build(s.shadowContainerServiceProvider, s.shadowServiceImpl);
  build(s.mobileConfigurationServiceImpl, virtualMachine);
  build(s.mobileConfigurationContainerServiceProvider, s.mobileConfigurationServiceImpl);
  build(s.shadowJsonSerialization, s.jsonSerializerImpl);
  // Leads to the container provider, not to "connector/v1/shadowFiles", which is added below but
  // appears in no chain here.
  build(s.shadowMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/shadowFilesContainer"));
  build(s.mobileConfigurationMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/mobileConfigurationContainer"));

  addProvider("connector/v1/shadowFiles", s.shadowServiceProviderImpl);
  addProvider("connector/v1/shadowFilesContainer", s.shadowContainerServiceProvider);
  addProvider("connector/v1/mobileConfigurationContainer",
              s.mobileConfigurationContainerServiceProvider);
}

// Must follow createShadowFilesServices and createHttpServices, whose shadow service and session
// manager go into the evaluation service.
void createInterpreterServices() {
  using connector::Address;
  auto& s = objectSlots;
  // No provider is added for this object in this group; its slot holds it until the slots are
  // released.
  build(s.asyncEvalService, s.bayeuxServerImpl, s.httpSessionManagerImpl, s.shadowServiceImpl,
        virtualMachine);
  build(s.interpreterServiceProviderImpl, s.configurationImpl, virtualMachine);
  build(s.fEvalSequenceServiceProvider);
  build(s.interpreterJsonSerialization, s.jsonSerializerImpl);
  // One chain to the interpreter alone, one through the feval sequence first.
  build(s.interpreterMessageMapProvider, s.containerDispatcherImpl,
        Address("connector/v1/interpreter"),
        Address("connector/v1/feval", "connector/v1/interpreter"));

  // The last hop of both chains above, so a message taking the feval chain ends at this same
  // provider.
  addProvider("connector/v1/interpreter", s.interpreterServiceProviderImpl);
  addProvider("connector/v1/feval", s.fEvalSequenceServiceProvider);
}

}  // namespace quillmere
