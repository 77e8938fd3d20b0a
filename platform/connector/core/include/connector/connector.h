#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/service_provider.h"

namespace connector {

// Routes messages along addresses to the providers added under each hop.
//
// A message sent along an address goes to the provider of its first hop,
// together with the rest of the address and a context bound to this
// connector, so that the provider passes it on with context->handle(). A hop
// that names no provider fails the message with a std::runtime_error; only a
// hop written with a leading '?' ("?connector/v1/fileSharing") is optional:
// when no provider is added under the name without the '?', the hop is
// skipped and the message goes on to the next one.
//
// Thread-safe. Providers are held from add until remove; a message being
// delivered keeps its provider alive until deliver() returns. Concrete and
// with virtual operations, so that a named implementation class may derive
// from it (and add its own std::enable_shared_from_this).
class Connector {
 public:
  explicit Connector(std::string name = "default");
  virtual ~Connector();

  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  const std::string& getName() const { return name_; }

  // Starts or stops the lifecycle of every provider added so far.
  virtual void start();
  virtual void stop();

  // Replaces a provider already added under the same address. Throws
  // std::invalid_argument for an empty address or provider, or an address
  // beginning with '?'.
  virtual void addServiceProvider(const std::string& address,
                                  std::shared_ptr<ServiceProvider> provider);
  // Returns whether a provider was added under the address.
  virtual bool removeServiceProvider(const std::string& address);
  virtual std::set<std::string> listServiceProviders() const;
  virtual std::shared_ptr<ServiceProvider> getServiceProvider(const std::string& address) const;

  // A fresh context bound to this connector.
  virtual std::shared_ptr<Context> newContext();

  // Sends the message along the address with the given context (a fresh one
  // when empty). Failures, including an unknown hop or an empty address,
  // come back as a failed future; exceptions thrown by a provider's deliver
  // are turned into a failed future as well.
  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<Message>&& message,
                                                  Address&& address,
                                                  std::shared_ptr<Context> context = nullptr);

  // The provider table, shared with the contexts this connector hands out so
  // that a context outliving the connector fails cleanly instead of
  // dangling.
  class Routes;

 private:
  std::string name_;
  std::shared_ptr<Routes> routes_;
};

}  // namespace connector
