/*
 * Applies ConfigurationSet messages to the Configuration it was built with and replies with the
 * flag that the set yields. Other messages, a null message and a missing Configuration end in a
 * failed future.
 */
#include "connector/configuration/configuration_service_provider_impl.h"

#include <stdexcept>

#include "connector/configuration/configuration_messages.h"
#include "connector/stand_in/outside_classes.h"

namespace connector::configuration {

// The pointer is copied into configuration_, not moved, because describe still reads the parameter
// afterwards.
ConfigurationServiceProviderImpl::ConfigurationServiceProviderImpl(
    std::shared_ptr<Configuration> configuration)
    : configuration_(configuration),
      recorded_("connector::configuration::ConfigurationServiceProviderImpl", this,
                stand_in::recorder::recording() ? stand_in::recorder::describe(configuration)
                                                : std::string()) {}

Future<std::unique_ptr<Message>> ConfigurationServiceProviderImpl::deliver(
    std::unique_ptr<Message>&& message, Address&&, std::shared_ptr<Context>&&) {
  auto* set = dynamic_cast<ConfigurationSet*>(message.get());
  if (set == nullptr || !configuration_) {
    return makeExceptionalFuture(std::runtime_error("Not served by the stand-in."));
  }
  // get() waits for the set to finish, since the reply needs its result.
  bool changed = configuration_->set(set->key, std::move(set->value), set->source).get();
  return makeReadyFuture<std::unique_ptr<Message>>(
      std::make_unique<ConfigurationSetReply>(changed));
}

}  // namespace connector::configuration
