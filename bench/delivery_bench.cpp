// Typed delivery against a direct virtual call of the same handler: both
// sides make the same small request, get the same ready reply future and
// read it.

#include <benchmark/benchmark.h>

#include <memory>

#include "connector/session/v1/session_service_provider.h"

namespace {

using connector::Address;
using connector::Context;
using connector::Future;
using connector::Message;
using namespace connector::session::v1;

// Each overload moves the request itself into the reply, so no second message is built and both
// benchmarks carry the same handler cost. The address and context parameters are unnamed because
// no reply depends on them.
class ReadyProvider : public SessionServiceProvider {
 public:
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<ListSession>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    // request is a named rvalue reference and so an lvalue here, hence std::move. The explicit
    // conversion to unique_ptr<Message> happens before the call, so that the future carries the
    // base type the signature returns.
    return connector::makeReadyFuture(std::unique_ptr<Message>(std::move(request)));
  }
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<LoadSession>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    return connector::makeReadyFuture(std::unique_ptr<Message>(std::move(request)));
  }
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<DeleteSession>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    return connector::makeReadyFuture(std::unique_ptr<Message>(std::move(request)));
  }
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<NewSession>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    return connector::makeReadyFuture(std::unique_ptr<Message>(std::move(request)));
  }
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<SaveSession>&& request, Address&&,
                                          std::shared_ptr<Context>&&) override {
    return connector::makeReadyFuture(std::unique_ptr<Message>(std::move(request)));
  }
};

void deliverConnector(benchmark::State& state) {
  // Held as the base ServiceProvider, and the request below is held as Message: the call site
  // knows neither the session interface nor the request's type, so the compiler cannot choose a
  // handle overload here.
  std::shared_ptr<connector::ServiceProvider> provider = std::make_shared<ReadyProvider>();
  auto context = std::make_shared<Context>();
  for (auto _ : state) {
    std::unique_ptr<Message> request = std::make_unique<ListSession>(L"user");
    // The shared_ptr is copied into a temporary, which leaves context valid for the next
    // iteration. The direct benchmark pays the same reference count change, so it cancels out in
    // the comparison.
    std::unique_ptr<Message> reply =
        provider->deliver(std::move(request), Address(), std::shared_ptr<Context>(context)).get();
    benchmark::DoNotOptimize(reply.get());
  }
}

void deliverDirect(benchmark::State& state) {
  std::shared_ptr<SessionServiceProvider> provider = std::make_shared<ReadyProvider>();
  auto context = std::make_shared<Context>();
  for (auto _ : state) {
    // auto keeps the type unique_ptr<ListSession>, so the handle overload is chosen at compile
    // time and only the virtual call is left to run time.
    auto request = std::make_unique<ListSession>(L"user");
    std::unique_ptr<Message> reply =
        provider->handle(std::move(request), Address(), std::shared_ptr<Context>(context)).get();
    benchmark::DoNotOptimize(reply.get());
  }
}

BENCHMARK(deliverConnector)->Name("deliver:connector");
BENCHMARK(deliverDirect)->Name("deliver:direct");

}  // namespace

BENCHMARK_MAIN();
