/*
 * Turns the pairing-key setting into a stream of texts for one callback, with the empty text
 * standing for no key.
 */
#include "watched_key.h"

#include <boost/variant/get.hpp>

#include "pairing_key_log.h"

namespace connector::pairing_key::detail {

std::shared_ptr<reactive_streams::Canceller> watchPairingKey(
    configuration::Configuration& configuration, std::function<void(const std::string&)> onText) {
  // The default is set before watchOption() is called, so the setting already has a value when the
  // watch begins.
  configuration.set(kPairingKeySetting, configuration::OptionValue(std::string()), "default");
  auto subscriber = reactive_streams::subscribe<configuration::OptionValue>(
      configuration.watchOption(kPairingKeySetting),
      [onText = std::move(onText)](configuration::OptionValue&& value) {
        // Given a pointer, boost::get returns null for another type instead of throwing.
        if (const auto* text = boost::get<std::string>(&value)) {
          onText(*text);
          return;
        }
        // The value itself may be the key in another form: it is not logged.
        logPairing(kLogWarning, "The setting " + kPairingKeySetting +
                                    " holds a value that is not a text; pairing is refused "
                                    "until a text is set");
        // Once stored in a SharedKey, the empty text makes the HTTP provider answer 503.
        onText(std::string());
      });
  return reactive_streams::makeCanceller(std::move(subscriber));
}

}  // namespace connector::pairing_key::detail
