#include "connector/container/v1/container_dispatcher.h"

#include "connector/context_handle.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace connector::container::v1 {
namespace {

Future<std::unique_ptr<Message>> failWith(std::exception_ptr error) {
  Promise<std::unique_ptr<Message>> promise;
  promise.setException(error);
  return promise.getFuture();
}

// Collects the replies of one container request as they arrive, on
// whichever threads complete them, each into the slot made for it.
class Gather {
 public:
  using Slot = std::unique_ptr<Message>*;

  explicit Gather(std::size_t count) : remaining_(count), response_(new ContainerResponse) {}

  Future<std::unique_ptr<Message>> getFuture() { return promise_.getFuture(); }

  // The slots of one name's replies, made before any reply comes.
  std::vector<std::unique_ptr<Message>>& slots(const std::string& name, std::size_t count) {
    auto& list = response_->replies[name];
    list.resize(count);
    return list;
  }

  void complete(Slot slot, std::unique_ptr<Message> reply, std::exception_ptr error) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (error && !error_) error_ = error;
    if (!error) *slot = std::move(reply);
    if (--remaining_ != 0) return;
    std::exception_ptr failure = error_;
    std::unique_ptr<Message> response = std::move(response_);
    lock.unlock();
    if (failure) {
      promise_.setException(failure);
    } else {
      promise_.setValue(std::move(response));
    }
  }

 private:
  std::mutex mutex_;
  std::size_t remaining_;
  std::unique_ptr<ContainerResponse> response_;
  std::exception_ptr error_;
  Promise<std::unique_ptr<Message>> promise_;
};

// The messages of one name and where they go. The mapping is looked up once
// for the name, not once for each of its entries.
struct Batch {
  std::string name;
  Address address;
  ContainerDispatcher::MessageFactory factory;
  std::vector<ContainerEntry>* entries;  // the request's, until its messages are built
  std::vector<std::unique_ptr<Message>> messages;
};

// Builds every message before any goes out, so that an entry no factory can
// read fails the request before a provider sees any of it. Each entry is
// let go as soon as its message is built, and the request with the last.
void buildMessages(std::vector<Batch>& batches, std::unique_ptr<ContainerRequest>& request) {
  for (Batch& batch : batches) {
    batch.messages.reserve(batch.entries->size());
    for (ContainerEntry& entry : *batch.entries) {
      std::unique_ptr<Message> message = batch.factory(entry);
      if (!message) throw std::runtime_error("No message built for \"" + batch.name + "\".");
      entry = ContainerEntry();
      batch.messages.push_back(std::move(message));
    }
    batch.entries = nullptr;
  }
  request.reset();
}

}  // namespace

ContainerDispatcherImpl::ContainerDispatcherImpl()
    : recorded_("connector::container::v1::ContainerDispatcherImpl", this, "") {}

void ContainerDispatcherImpl::registerMessageMapping(const std::string& name, Address address,
                                                     int flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  Mapping& mapping = mappings_[name];
  mapping.address = std::move(address);
  mapping.flags = flags;
}

void ContainerDispatcherImpl::registerMessageFactory(const std::string& name,
                                                     MessageFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  mappings_[name].factory = std::move(factory);
}

void ContainerDispatcherImpl::deregisterMessageMapping(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  mappings_.erase(name);
}

Future<std::unique_ptr<Message>> ContainerDispatcherImpl::handle(
    std::unique_ptr<ContainerRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  if (!request) return failWith(std::make_exception_ptr(std::invalid_argument("No request.")));
  if (!context) {
    return failWith(std::make_exception_ptr(std::invalid_argument("No context to deliver with.")));
  }
  std::vector<Batch> batches;
  batches.reserve(request->entries.size());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [name, entries] : request->entries) {
      auto it = mappings_.find(name);
      if (it == mappings_.end() || it->second.address.empty()) {
        return failWith(std::make_exception_ptr(
            std::runtime_error("No message mapping for \"" + name + "\".")));
      }
      if (!it->second.factory) {
        return failWith(std::make_exception_ptr(
            std::runtime_error("No message factory for \"" + name + "\".")));
      }
      batches.push_back({name, it->second.address, it->second.factory, &entries, {}});
    }
  }
  try {
    // Factories run outside the lock: they may be slow or register mappings.
    buildMessages(batches, request);
  } catch (...) {
    return failWith(std::current_exception());
  }
  std::erase_if(batches, [](const Batch& batch) { return batch.messages.empty(); });
  std::size_t count = 0;
  for (const Batch& batch : batches) count += batch.messages.size();
  if (count == 0) return makeReadyFuture(std::unique_ptr<Message>(new ContainerResponse));
  if (count == 1) {
    // One reply needs no gathering: the response is made in the reply's
    // continuation, which passes its failure on as it is.
    Batch& batch = batches.front();
    Future<std::unique_ptr<Message>> reply;
    try {
      reply = context->handle(std::move(batch.messages.front()), std::move(batch.address));
    } catch (...) {
      return failWith(std::current_exception());
    }
    return reply.then([name = std::move(batch.name)](
                          Future<std::unique_ptr<Message>>& future) -> std::unique_ptr<Message> {
      auto response = std::make_unique<ContainerResponse>();
      response->replies[name].push_back(future.get());
      return response;
    });
  }

  auto gather = std::make_shared<Gather>(count);
  std::vector<std::vector<std::unique_ptr<Message>>*> slots;
  for (const Batch& batch : batches) {
    slots.push_back(&gather->slots(batch.name, batch.messages.size()));
  }
  Future<std::unique_ptr<Message>> result = gather->getFuture();
  for (std::size_t b = 0; b < batches.size(); ++b) {
    Batch& batch = batches[b];
    for (std::size_t i = 0; i < batch.messages.size(); ++i) {
      const Gather::Slot slot = &(*slots[b])[i];
      Future<std::unique_ptr<Message>> reply;
      try {
        reply = context->handle(std::move(batch.messages[i]), Address(batch.address));
      } catch (...) {
        gather->complete(slot, nullptr, std::current_exception());
        continue;
      }
      reply.then([gather, slot](Future<std::unique_ptr<Message>>& future) {
        std::unique_ptr<Message> message;
        std::exception_ptr error;
        try {
          message = future.get();
        } catch (...) {
          error = std::current_exception();
        }
        gather->complete(slot, std::move(message), error);
        return true;
      });
    }
    // Its messages have gone out; the list they were held in goes before
    // the next name's are sent.
    std::vector<std::unique_ptr<Message>>().swap(batch.messages);
  }
  return result;
}

ContainerDispatcherServiceProvider::ContainerDispatcherServiceProvider(
    std::shared_ptr<ContainerDispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)) {
  if (!dispatcher_)
    throw std::invalid_argument("ContainerDispatcherServiceProvider needs a dispatcher.");
}

Future<std::unique_ptr<Message>> ContainerDispatcherServiceProvider::handle(
    std::unique_ptr<ContainerRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  return dispatcher_->handle(std::move(request), std::move(address), std::move(context));
}

}  // namespace connector::container::v1

namespace connector::container::v1 {

ContainerDispatcherServiceProviderImpl::ContainerDispatcherServiceProviderImpl(
    std::shared_ptr<ContainerDispatcher> dispatcher)
    : ContainerDispatcherServiceProvider(dispatcher),
      recorded_("connector::container::v1::ContainerDispatcherServiceProviderImpl", this,
                stand_in::recorder::recording() ? stand_in::recorder::describe(dispatcher)
                                                : std::string()) {}

}  // namespace connector::container::v1
