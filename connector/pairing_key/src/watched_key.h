#pragma once

#include <functional>
#include <memory>
#include <string>

#include "connector/configuration/configuration.h"
#include "connector/reactive_streams/reactive_streams.h"

namespace connector::pairing_key::detail {

inline const std::string kPairingKeySetting = "connector.pairingKey.key";

// Puts the empty default of the pairing-key setting under the source
// "default" (without waiting), then subscribes onText to every value of the
// setting. A value that is not a text counts as no key: a warning goes to the
// module's logger and onText gets the empty text, so that a revocation
// written as the wrong kind of value still revokes. The returned canceller
// ends the subscription; release it to stop watching.
//
// The callback may run on the configuration service's thread at any time
// until the canceller is released, and may still be running while it is
// released: onText must therefore capture state that it owns (a shared
// pointer), never the object that keeps the canceller.
std::shared_ptr<reactive_streams::Canceller> watchPairingKey(
    configuration::Configuration& configuration, std::function<void(const std::string&)> onText);

}  // namespace connector::pairing_key::detail
