#pragma once

// Included by outside_classes.h, after the outside interfaces.

#include <memory>

#include "connector/configuration/configuration.h"
#include "connector/detail/visibility.h"
#include "connector/stand_in/outside_classes.h"
#include "connector/stand_in/recorder.h"

namespace connector::configuration {

// The configuration provider as the host builds it, made to work for one
// request, so that a client of the connector can set a key (the pairing
// key among them) through "connector/configuration": a ConfigurationSet is
// applied to the configuration service; any other message is refused.
// Recorded like the outside classes.
class CONNECTOR_VISIBLE ConfigurationServiceProviderImpl final
    : public ConfigurationServiceProvider {
 public:
  explicit ConfigurationServiceProviderImpl(std::shared_ptr<Configuration> configuration);

  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override;

 private:
  std::shared_ptr<Configuration> configuration_;
  // Last, so that its release is written before the configuration goes.
  stand_in::RecordedObject recorded_;
};

}  // namespace connector::configuration
