#pragma once

// The group routines of the manual start, and their fixed order. Each one
// builds its objects into their slots, then adds its providers to the
// connector; none catches anything, so an exception ends the start with the
// objects built so far left in their slots. Each area's routines live in the
// file named after the area (core_wiring.cpp, http_wiring.cpp, ...), written
// with the helpers of wiring.h.

#include <array>

namespace quillmere {

// core_wiring.cpp
void createAdministration();
void createConnector();
void createJsonServices();
void createConfigurationServices();
// http_wiring.cpp
void createHttpServices();
// bayeux_common_container_wiring.cpp
void createBayeuxServices();
void createCommonServices();
void createContainerServices();
// desktop_file_hitchhiker_wiring.cpp
void createDesktopServices();
void createFileServices();
void createHitchhikerServices();
// native_bridge_editor_java_wiring.cpp
void createJniNativeBridgeServices();
void createEditorServices();
void createJniTavoServices();
void createJniJsonServices();
void createJniMessageServices();
// cloud_drive_file_sharing_upload_versioning_wiring.cpp
void createPvxServices();
void createFileSharingServices();
void createFileUploadServices();
void createFileVersioningServices();
// information_shadow_files_interpreter_wiring.cpp
void createInformationServices();
void createShadowFilesServices();
void createInterpreterServices();
// login_rest_security_wiring.cpp
void createLoginServices();
void createRestServices();
void createSecurityServices();
// pairing_key_session_worker_wiring.cpp
void createPairingKeyServices();
void createSessionServices();
void createWorkerServices();

struct GroupRoutine {
  const char* name;
  void (*run)();
};

// The order of the manual start: later groups take the objects of earlier
// ones as constructor arguments.
inline constexpr std::array<GroupRoutine, 29> kGroupRoutines{{
    {"createAdministration", &createAdministration},
    {"createConnector", &createConnector},
    {"createJsonServices", &createJsonServices},
    {"createConfigurationServices", &createConfigurationServices},
    {"createHttpServices", &createHttpServices},
    {"createBayeuxServices", &createBayeuxServices},
    {"createCommonServices", &createCommonServices},
    {"createContainerServices", &createContainerServices},
    {"createDesktopServices", &createDesktopServices},
    {"createFileServices", &createFileServices},
    {"createHitchhikerServices", &createHitchhikerServices},
    {"createJniNativeBridgeServices", &createJniNativeBridgeServices},
    {"createEditorServices", &createEditorServices},
    {"createPvxServices", &createPvxServices},
    {"createFileSharingServices", &createFileSharingServices},
    {"createFileUploadServices", &createFileUploadServices},
    {"createFileVersioningServices", &createFileVersioningServices},
    {"createInformationServices", &createInformationServices},
    {"createShadowFilesServices", &createShadowFilesServices},
    {"createInterpreterServices", &createInterpreterServices},
    {"createJniTavoServices", &createJniTavoServices},
    {"createJniJsonServices", &createJniJsonServices},
    {"createJniMessageServices", &createJniMessageServices},
    {"createLoginServices", &createLoginServices},
    {"createPairingKeyServices", &createPairingKeyServices},
    {"createRestServices", &createRestServices},
    {"createSecurityServices", &createSecurityServices},
    {"createSessionServices", &createSessionServices},
    {"createWorkerServices", &createWorkerServices},
}};

}  // namespace quillmere
