#pragma once

// The websocket gate of mobile clients, a hop of their HTTP route. Safe for
// many web-server threads at once; a new key may arrive on the configuration
// service's thread at any time, and the gate's shared state outlives it for the
// replies still on their way.

#include <cstddef>
#include <memory>

#include "connector/configuration/configuration.h"
#include "connector/http/http_service_provider.h"
#include "connector/pairing_key/orbisan_export.h"
#include "connector/reactive_streams/interfaces.h"

namespace connector::pairing_key {

// The gate of the mobile clients' websocket route. An upgrade request passes
// only with the header "upgrade: websocket" and a "pem" cookie holding a
// token sealed with the pairing key (see makePairingToken); anything else gets
// status 500 "Bayeux protocol error.". When the reply of the rest of the chain
// is a websocket, the frames that go out to the client are sealed and those
// that come in are opened, both with the key in force at acceptance, for the
// whole life of the connection.
//
// Every new value of the key ends the outgoing stream of every live
// connection (its sealing transform is cancelled, which completes the stream
// towards the client); a connection whose reply arrives after such a change
// is ended the same way, so no connection lives on with a revoked key.
// Connections already gone are dropped from the gate's list.
//
// Log records (channel "connector::pairing_key::bayeux"): requests and
// acceptances at level 8, refusals at level 0x100. The key never appears.
class ORBISAN_API BayeuxPairingKeyServiceProvider : public http::HttpServiceProvider {
 public:
  // Puts the empty default of "connector.pairingKey.key" under the source
  // "default" and follows the setting. With an empty pointer the key stays
  // empty and every request is refused.
  explicit BayeuxPairingKeyServiceProvider(
      std::shared_ptr<configuration::Configuration> configuration);
  // Ends the setting subscription, then the outgoing stream of every live
  // connection. Replies that arrive later are answered with 500.
  ~BayeuxPairingKeyServiceProvider() override;

  // Does not wait for the rest of the chain.
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<http::HttpRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;

  // The connections whose outgoing stream this gate would end on a key
  // change, counting those gone since the last sweep of the list.
  std::size_t liveConnectionCount() const;

  // Shared with the setting callback and the reply continuations, which may
  // outlive the gate.
  class State;

 private:
  std::shared_ptr<configuration::Configuration> configuration_;
  std::shared_ptr<reactive_streams::Canceller> settingCanceller_;
  std::shared_ptr<State> state_;
};

}  // namespace connector::pairing_key
