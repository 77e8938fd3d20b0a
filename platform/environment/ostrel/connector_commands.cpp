// What the environment sees of a connector that a library registered in the
// process's micro-services framework.

#include <stdexcept>

#include "command_table.h"
#include "connector/connector.h"
#include "connector_lookup.h"
#include "foundation/cppmicroservices/framework.h"
#include "us/usBundleContext.h"
#include "us/usFramework.h"
#include "us/usServiceInterface.h"

namespace ostrel {

// The query and ExtractInterface must use the same id: the interface map that GetService returns
// is keyed by it.
constexpr const char* kConnectorInterfaceId = "connector.Connector/1.0";

// Asks the framework for the references under the id and resolves the first one; further
// registrations affect just the count. Each step that yields nothing throws its own message, so a
// returned pointer is not null.
std::shared_ptr<connector::Connector> registeredConnector(std::size_t* registrations) {
  std::shared_ptr<us::Framework> framework = foundation::cppmicroservices::getFramework();
  if (!framework) throw std::runtime_error("The process has no micro-services framework.");
  us::BundleContext* context = framework->GetBundleContext();
  std::vector<us::ServiceReferenceU> references =
      context->GetServiceReferences(kConnectorInterfaceId);
  if (references.empty()) {
    throw std::runtime_error(std::string("No service is registered as ") + kConnectorInterfaceId +
                             ".");
  }
  auto connector = us::ExtractInterface<connector::Connector>(context->GetService(references[0]),
                                                              kConnectorInterfaceId);
  // A service can be unregistered between the query and GetService, which leaves a reference but
  // no object.
  if (!connector) throw std::runtime_error("The registered connector is gone.");
  // Written last, so the caller's variable keeps its value when an error is thrown above.
  if (registrations) *registrations = references.size();
  return connector;
}

namespace {

void providers(Interpreter& in, const std::vector<Value>&) {
  std::size_t registrations = 0;
  std::shared_ptr<connector::Connector> connector = registeredConnector(&registrations);
  // A std::set, so the addresses print in sorted order without duplicates.
  std::set<std::string> addresses = connector->listServiceProviders();
  in.out() << "Connector \"" << connector->getName() << "\" (" << kConnectorInterfaceId << ", "
           << registrations << " registered): " << addresses.size() << " providers\n";
  for (const std::string& address : addresses) in.out() << "  " << address << "\n";
}

// Constructing this object is what puts the command into the table, at static initialization;
// nothing else refers to it.
const CommandRegistrar kProviders{
    {"providers", "providers",
     "Lists the providers of the connector registered as connector.Connector/1.0.", &providers}};

}  // namespace
}  // namespace ostrel
