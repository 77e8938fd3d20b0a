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
// whichever threads complete them.
class Gather {
 public:
  // The count must be above zero and each job must call complete exactly once, otherwise the
  // future is never settled.
  explicit Gather(std::size_t count) : remaining_(count), response_(new ContainerResponse) {}

  Future<std::unique_ptr<Message>> getFuture() { return promise_.getFuture(); }

  // Takes no lock, so all sizing must be finished before the first message is sent: from then on
  // complete may run on other threads.
  std::vector<std::unique_ptr<Message>>& slots(const std::string& name) {
    return response_->replies[name];
  }

  // The first error wins, but the promise waits for the last job even after a failure. With three
  // jobs of which the first to finish fails, remaining_ goes 3, 2, 1, 0 and the third call sets
  // the exception; the replies gathered so far are dropped.
  void complete(const std::string& name, std::size_t index, std::unique_ptr<Message> reply,
                std::exception_ptr error) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (error && !error_) error_ = error;
    if (!error) response_->replies[name][index] = std::move(reply);
    if (--remaining_ != 0) return;
    // The outcome is moved out and the lock released first, so that nothing triggered by settling
    // the promise runs with the mutex held.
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

// One message to send. Its reply belongs at replies[name][index], the position its entry had in
// the request.
struct Job {
  std::string name;
  std::size_t index;
  std::unique_ptr<Message> message;
  Address address;
};

// What is copied out under the lock for one entry. The entry pointer refers into the request,
// which must outlive the factory calls; the factory is a copy, so it stays usable when the mapping
// is changed or removed meanwhile.
struct Pending {
  const ContainerEntry* entry;
  ContainerDispatcher::MessageFactory factory;
  Job job;
};

}  // namespace

ContainerDispatcherImpl::ContainerDispatcherImpl()
    : recorded_("connector::container::v1::ContainerDispatcherImpl", this, "") {}

// Replaces the address and flags of a known name but leaves its factory in place.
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

// Drops the factory together with the address. A request already past the lookup in handle goes on
// with its copies.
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
  std::vector<Pending> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [name, entries] : request->entries) {
      auto it = mappings_.find(name);
      if (it == mappings_.end() || it->second.address.empty()) {
        return failWith(std::make_exception_ptr(
            std::runtime_error("No message mapping for \"" + name + "\".")));
      }
      if (!it->second.factory) {
        return failWith(std::make_exception_ptr(
            std::runtime_error("No message factory for \"" + name + "\".")));
      }
      for (std::size_t i = 0; i < entries.size(); ++i) {
        pending.push_back(
            {&entries[i], it->second.factory, Job{name, i, nullptr, it->second.address}});
      }
    }
  }
  std::vector<Job> jobs;
  try {
    // Factories run outside the lock: they may be slow or register mappings.
    for (auto& [entry, factory, job] : pending) {
      job.message = factory(*entry);
      if (!job.message) throw std::runtime_error("No message built for \"" + job.name + "\".");
      jobs.push_back(std::move(job));
    }
  } catch (...) {
    return failWith(std::current_exception());
  }
  if (jobs.empty()) return makeReadyFuture(std::unique_ptr<Message>(new ContainerResponse));
  if (jobs.size() == 1) {
    // One reply needs no gathering: the response is made in the reply's
    // continuation, which passes its failure on as it is.
    Job& job = jobs.front();
    Future<std::unique_ptr<Message>> reply;
    try {
      reply = context->handle(std::move(job.message), std::move(job.address));
    } catch (...) {
      return failWith(std::current_exception());
    }
    return reply.then([name = std::move(job.name)](
                          Future<std::unique_ptr<Message>>& future) -> std::unique_ptr<Message> {
      auto response = std::make_unique<ContainerResponse>();
      response->replies[name].push_back(future.get());
      return response;
    });
  }

  auto gather = std::make_shared<Gather>(jobs.size());
  for (const Job& job : jobs) gather->slots(job.name).resize(job.index + 1);
  Future<std::unique_ptr<Message>> result = gather->getFuture();
  for (Job& job : jobs) {
    Future<std::unique_ptr<Message>> reply;
    try {
      reply = context->handle(std::move(job.message), std::move(job.address));
    } catch (...) {
      gather->complete(job.name, job.index, nullptr, std::current_exception());
      continue;
    }
    const std::string name = job.name;
    const std::size_t index = job.index;
    reply.then([gather, name, index](Future<std::unique_ptr<Message>>& future) {
      std::unique_ptr<Message> message;
      std::exception_ptr error;
      try {
        message = future.get();
      } catch (...) {
        error = std::current_exception();
      }
      gather->complete(name, index, std::move(message), error);
      return true;
    });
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

// The pointer is copied to the base rather than moved, since it is still described afterwards, and
// only while recording.
ContainerDispatcherServiceProviderImpl::ContainerDispatcherServiceProviderImpl(
    std::shared_ptr<ContainerDispatcher> dispatcher)
    : ContainerDispatcherServiceProvider(dispatcher),
      recorded_("connector::container::v1::ContainerDispatcherServiceProviderImpl", this,
                stand_in::recorder::recording() ? stand_in::recorder::describe(dispatcher)
                                                : std::string()) {}

}  // namespace connector::container::v1
