#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connector/address.h"
#include "connector/container/v1/container_request.h"
#include "connector/container/v1/container_service_provider.h"
#include "connector/context.h"
#include "connector/future.h"
#include "connector/stand_in/recorder.h"

namespace connector::container::v1 {

// Turns the entries of a container request into service messages and sends
// each along the address its message-map provider registered for the name.
class ContainerDispatcher {
 public:
  // Builds the service message for one entry; may throw for bad content.
  using MessageFactory = std::function<std::unique_ptr<Message>(const ContainerEntry&)>;

  virtual ~ContainerDispatcher() = default;

  // The reply is a ContainerResponse with one reply per entry. It fails with
  // the first failure: a name without mapping or factory, a throwing
  // factory, or a failed reply.
  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerRequest>&& request,
                                                  Address&& address,
                                                  std::shared_ptr<Context>&& context) = 0;

  // Where messages of the name go. The flags are kept for the caller.
  virtual void registerMessageMapping(const std::string& name, Address address, int flags) = 0;
  virtual void registerMessageFactory(const std::string& name, MessageFactory factory) = 0;
  // Removes both the mapping and the factory of the name.
  virtual void deregisterMessageMapping(const std::string& name) = 0;
};

// The working dispatcher. Thread-safe.
class ContainerDispatcherImpl : public ContainerDispatcher,
                                public std::enable_shared_from_this<ContainerDispatcherImpl> {
 public:
  ContainerDispatcherImpl();

  Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;
  void registerMessageMapping(const std::string& name, Address address, int flags) override;
  void registerMessageFactory(const std::string& name, MessageFactory factory) override;
  void deregisterMessageMapping(const std::string& name) override;

  std::shared_ptr<ContainerDispatcherImpl> getPtr() { return shared_from_this(); }

 private:
  struct Mapping {
    Address address;
    int flags = 0;
    MessageFactory factory;
  };

  // Lets tests see each construction and release of the dispatcher.
  stand_in::RecordedObject recorded_;
  mutable std::mutex mutex_;
  std::map<std::string, Mapping> mappings_;
};

// The hop that hands container requests to a dispatcher.
class ContainerDispatcherServiceProvider : public ContainerServiceProvider {
 public:
  explicit ContainerDispatcherServiceProvider(std::shared_ptr<ContainerDispatcher> dispatcher);

  using ContainerServiceProvider::handle;
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;

  const std::shared_ptr<ContainerDispatcher>& dispatcher() const { return dispatcher_; }

 private:
  std::shared_ptr<ContainerDispatcher> dispatcher_;
};

// The dispatcher's hop as the host builds it: the working provider above,
// recorded like the outside classes.
class ContainerDispatcherServiceProviderImpl final : public ContainerDispatcherServiceProvider {
 public:
  explicit ContainerDispatcherServiceProviderImpl(std::shared_ptr<ContainerDispatcher> dispatcher);

 private:
  stand_in::RecordedObject recorded_;
};

}  // namespace connector::container::v1
