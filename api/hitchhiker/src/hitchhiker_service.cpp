/*
 * Anchors the queue interface's constructor and virtual destructor, and with them its vtable, in
 * the library.
 */
#include "connector/hitchhiker/v1/hitchhiker_service.h"

namespace connector::hitchhiker::v1 {

HitchhikerService::HitchhikerService() = default;
HitchhikerService::~HitchhikerService() = default;

}  // namespace connector::hitchhiker::v1
