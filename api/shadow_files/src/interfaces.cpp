/*
 * Defines the constructors and destructors of the four abstract interfaces out of line, which
 * gives each class's special members one home in the library.
 */
#include "connector/shadow_files/behaviors.h"
#include "connector/shadow_files/path_manager.h"
#include "connector/shadow_files/v1/mobile_configuration_service.h"
#include "connector/shadow_files/v1/shadow_service.h"

namespace connector::shadow_files {

Behaviors::Behaviors() = default;
Behaviors::~Behaviors() = default;

PathManager::PathManager() = default;
PathManager::~PathManager() = default;

namespace v1 {

ShadowService::ShadowService() = default;
ShadowService::~ShadowService() = default;

MobileConfigurationService::MobileConfigurationService() = default;
// Pure virtual in the header, yet this body is required because a derived destructor calls it.
MobileConfigurationService::~MobileConfigurationService() = default;

}  // namespace v1
}  // namespace connector::shadow_files
