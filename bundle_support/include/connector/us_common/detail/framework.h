#pragma once

// The parts of the micro-services framework that the support uses, and the
// small adapters it needs on top of them.

#include <string>

#include "connector/us_common/interface_ids.h"
#include "us/usAny.h"
#include "us/usBundle.h"
#include "us/usBundleActivator.h"
#include "us/usBundleContext.h"
#include "us/usConstants.h"
#include "us/usServiceEvent.h"
#include "us/usServiceException.h"
#include "us/usServiceFactory.h"
#include "us/usServiceInterface.h"
#include "us/usServiceProperties.h"
#include "us/usServiceReference.h"
#include "us/usServiceRegistration.h"

namespace connector::us_common::detail {

template <typename T>
std::string interfaceId() {
  return us_service_interface_iid<T>();
}

// The framework's id of the service behind a reference: unique within the
// process and never reused.
inline long serviceId(const us::ServiceReferenceBase& reference) {
  return us::any_cast<long>(reference.GetProperty(us::Constants::SERVICE_ID));
}

}  // namespace connector::us_common::detail
