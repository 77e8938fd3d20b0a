/*
 * Anchors the interface's constructor and virtual destructor, and with them its vtable, in the
 * library.
 */
#include "connector/file_sharing/v1/file_sharing_service.h"

namespace connector::file_sharing::v1 {

FileSharingService::FileSharingService() = default;
FileSharingService::~FileSharingService() = default;

}  // namespace connector::file_sharing::v1
