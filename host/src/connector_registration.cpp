#include "connector_registration.h"

#include <stdexcept>
#include <unordered_map>

#include "foundation/cppmicroservices/framework.h"
#include "us/usAny.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"
#include "us/usServiceInterface.h"
#include "us/usServiceRegistration.h"

namespace quillmere {
namespace {

// The connector's registration; empty while none is held.
us::ServiceRegistration<connector::Connector> connectorRegistration;

}  // namespace

void registerConnector(const std::shared_ptr<connector::Connector>& connector) {
  us::BundleContext* context = nullptr;
  {
    std::shared_ptr<us::Framework> framework = foundation::cppmicroservices::getFramework();
    if (!framework) throw std::runtime_error("Invalid CppMicroServices framework");
    context = framework->GetBundleContext();
  }
  if (context == nullptr) throw std::runtime_error("Invalid CppMicroServices framework");
  auto interfaces = std::make_shared<us::InterfaceMap>();
  (*interfaces)[kConnectorInterfaceId] = std::static_pointer_cast<void>(connector);
  connectorRegistration =
      context->RegisterService(interfaces, std::unordered_map<std::string, us::Any>());
}

// Forgets the handle before withdrawing, so that a withdrawal that fails is
// never tried a second time.
void withdrawConnectorRegistration() {
  us::ServiceRegistration<connector::Connector> registration;
  std::swap(registration, connectorRegistration);
  if (registration) registration.Unregister();
}

}  // namespace quillmere
