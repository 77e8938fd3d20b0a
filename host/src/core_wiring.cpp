// Group routines: the four objects that nearly every later group is built
// from (administration, the connector, the JSON serialiser, configuration),
// and the connector's registration.

#include "connector_registration.h"
#include "wiring.h"

namespace quillmere {

void createAdministration() { build(objectSlots.administrationImpl); }

void createConnector() {
  build(objectSlots.connectorImpl2, std::string("default"));
  registerConnector(objectSlots.connectorImpl2);
}

void createJsonServices() {
  build(objectSlots.jsonSerializerImpl);
  build(objectSlots.jsonSerializerServiceProvider, objectSlots.jsonSerializerImpl);
  build(objectSlots.jsonDeserializerServiceProvider, objectSlots.jsonSerializerImpl);
  addProvider("connector/json/serialize", objectSlots.jsonSerializerServiceProvider);
  addProvider("connector/json/deserialize", objectSlots.jsonDeserializerServiceProvider);
}

void createConfigurationServices() {
  build(objectSlots.configurationImpl);
  build(objectSlots.configurationCommandProvider, objectSlots.configurationImpl,
        objectSlots.administrationImpl);
  build(objectSlots.configurationServiceProviderImpl, objectSlots.configurationImpl);
  build(objectSlots.configurationJsonSerialization, objectSlots.jsonSerializerImpl);
  addProvider("connector/configuration", objectSlots.configurationServiceProviderImpl);
}

}  // namespace quillmere
