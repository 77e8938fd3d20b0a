// Group routines: the native bridge to the environment's Java virtual
// machine, the editor that uses it, and the three Java bridges.

#include "connector/jni_native_bridge/native_bridge.h"
#include "wiring.h"

namespace quillmere {

// A slot is read at the moment build is called, so the order follows the constructor arguments:
// javaConverterImpl and jVMWrapperImpl must be filled before the provider that takes both.
void createJniNativeBridgeServices() {
  auto& s = objectSlots;
  build(s.javaConverterImpl);
  build(s.defaultJavaConversionProvider, s.javaConverterImpl);
  build(s.jVMWrapperImpl);
  build(s.javaBridgeServiceProvider, s.jVMWrapperImpl, s.javaConverterImpl);

  addProvider("connector/jniNativeBridge", s.javaBridgeServiceProvider);
  // The bridge also gets the connector and the converter through two free functions, outside any
  // constructor. connectorImpl2 must be filled before this routine runs, since addProvider above
  // already calls through it.
  connector::jni_native_bridge::setConnector(s.connectorImpl2);
  connector::jni_native_bridge::setJavaConverter(s.javaConverterImpl);
}

void createEditorServices() {
  auto& s = objectSlots;
  build(s.editorJsonSerialization, s.jsonSerializerImpl);
  build(s.editorMessageMapProvider, s.containerDispatcherImpl,
        connector::Address("connector/v1/editor"));
  // jVMWrapperImpl comes from createJniNativeBridgeServices, so that routine has to run first;
  // otherwise an empty pointer would be passed here and to the file-update provider.
  build(s.editorServiceProviderImpl, s.fileServiceImpl, s.hitchhikerServiceImpl, s.jVMWrapperImpl,
        s.httpSessionManagerImpl, s.bayeuxServerImpl, s.jsonSerializerImpl);
  build(s.editorFileUpdateServiceProvider, s.jVMWrapperImpl);

  addProvider("connector/v1/editor", s.editorServiceProviderImpl);
  addProvider("connector/v1/editorFileUpdate", s.editorFileUpdateServiceProvider);
}

void createJniTavoServices() {
  auto& s = objectSlots;
  // Shares the converter built with the native bridge, so this routine also has to run after that
  // one.
  build(s.tavoJavaConversionProvider, s.javaConverterImpl);
  // Nothing is added under "connector/tavo/adaptor": that hop lies beyond the
  // native bridge.
  build(s.tavoRegistrationServiceProvider, s.containerDispatcherImpl, s.jsonSerializerImpl,
        connector::Address("connector/jniNativeBridge", "connector/tavo/adaptor"));

  addProvider("connector/tavo/registration", s.tavoRegistrationServiceProvider);
}

void createJniJsonServices() {
  build(objectSlots.jsonJavaConversionProvider, objectSlots.javaConverterImpl);
}

void createJniMessageServices() {
  build(objectSlots.jniMessageServiceBridge, objectSlots.jVMWrapperImpl,
        objectSlots.bayeuxServerImpl);
}

}  // namespace quillmere
