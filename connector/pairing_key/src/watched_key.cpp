#include "watched_key.h"

#include <boost/variant/get.hpp>

namespace connector::pairing_key::detail {

std::shared_ptr<reactive_streams::Canceller> watchPairingKey(
    configuration::Configuration& configuration, std::function<void(const std::string&)> onText) {
  configuration.set(kPairingKeySetting, configuration::OptionValue(std::string()), "default");
  auto subscriber = reactive_streams::subscribe<configuration::OptionValue>(
      configuration.watchOption(kPairingKeySetting),
      [onText = std::move(onText)](configuration::OptionValue&& value) {
        onText(boost::get<std::string>(value));
      });
  return reactive_streams::makeCanceller(std::move(subscriber));
}

}  // namespace connector::pairing_key::detail
