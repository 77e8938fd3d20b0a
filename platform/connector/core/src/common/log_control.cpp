/*
 * Hands each log setting, and the teardown of the tick manager, to the recorder as a named call;
 * the setters pass their argument along and nothing else happens here.
 */
#include "connector/common/log_control.h"

#include "connector/common/tick_manager.h"
#include "connector/stand_in/recorder.h"

namespace connector::common {

void setLogDestination(const std::string& destination) {
  stand_in::recorder::call("connector::common::setLogDestination", destination);
}

void setLogSpecification(const std::string& specification) {
  stand_in::recorder::call("connector::common::setLogSpecification", specification);
}

void TickManager::destructInstance() {
  stand_in::recorder::call("connector::common::TickManager::destructInstance");
}

}  // namespace connector::common
