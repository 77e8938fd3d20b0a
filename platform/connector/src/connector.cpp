#include "connector/connector.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace connector {

class Connector::Routes {
 public:
  void add(const std::string& address, std::shared_ptr<ServiceProvider> provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lowerBound(address);
    if (it != providers_.end() && it->first == address) {
      it->second = std::move(provider);
    } else {
      providers_.emplace(it, address, std::move(provider));
    }
  }

  bool remove(const std::string& address) {
    std::shared_ptr<ServiceProvider> removed;  // released after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lowerBound(address);
    if (it == providers_.end() || it->first != address) return false;
    removed = std::move(it->second);
    providers_.erase(it);
    return true;
  }

  std::shared_ptr<ServiceProvider> find(const std::string& address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lowerBound(address);
    return it == providers_.end() || it->first != address ? nullptr : it->second;
  }

  std::set<std::string> list() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<std::string> addresses;
    // The table is already in address order: each address goes at the end.
    for (const auto& entry : providers_) addresses.emplace_hint(addresses.end(), entry.first);
    return addresses;
  }

  std::vector<std::shared_ptr<ServiceProvider>> all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<ServiceProvider>> providers;
    providers.reserve(providers_.size());
    for (const auto& entry : providers_) providers.push_back(entry.second);
    return providers;
  }

 private:
  using Entry = std::pair<std::string, std::shared_ptr<ServiceProvider>>;
  using Table = std::vector<Entry>;

  static bool before(const Entry& entry, const std::string& address) {
    return entry.first < address;
  }
  Table::iterator lowerBound(const std::string& address) {
    return std::lower_bound(providers_.begin(), providers_.end(), address, before);
  }
  Table::const_iterator lowerBound(const std::string& address) const {
    return std::lower_bound(providers_.begin(), providers_.end(), address, before);
  }

  mutable std::mutex mutex_;
  // Sorted by address. One block for the whole table instead of one node per
  // provider: a host adds its providers once, mostly in address order, and
  // looks them up on every hop.
  Table providers_;
};

namespace {

Future<std::unique_ptr<Message>> failWith(std::exception_ptr error) {
  Promise<std::unique_ptr<Message>> promise;
  promise.setException(error);
  return promise.getFuture();
}

Future<std::unique_ptr<Message>> failWith(const std::string& text) {
  return failWith(std::make_exception_ptr(std::runtime_error(text)));
}

// Delivers to the first hop that has a provider, skipping absent optional
// ones. The message stays with the caller when no provider is found.
Future<std::unique_ptr<Message>> route(const Connector::Routes& routes,
                                       std::unique_ptr<Message>&& message, Address&& address,
                                       std::shared_ptr<Context>&& context) {
  const std::string full = address.toString();
  while (!address.empty()) {
    std::string hop = address.pop();
    const bool optional = !hop.empty() && hop.front() == '?';
    if (optional) hop.erase(0, 1);
    std::shared_ptr<ServiceProvider> provider = routes.find(hop);
    if (!provider) {
      if (optional) continue;
      return failWith("No service provider at address \"" + hop + "\" (route \"" + full + "\").");
    }
    try {
      return provider->deliver(std::move(message), std::move(address), std::move(context));
    } catch (...) {
      return failWith(std::current_exception());
    }
  }
  if (full.empty()) return failWith("Cannot deliver a message along an empty address.");
  return failWith("No service provider left on route \"" + full + "\".");
}

class ConnectorContext : public Context {
 public:
  explicit ConnectorContext(std::weak_ptr<Connector::Routes> routes) : routes_(std::move(routes)) {}

  Future<std::unique_ptr<Message>> handle(std::unique_ptr<Message>&& message,
                                          Address&& address) override {
    std::shared_ptr<Connector::Routes> routes = routes_.lock();
    if (!routes) {
      return failWith("Cannot deliver to \"" + address.toString() +
                      "\": the connector no longer exists.");
    }
    return route(*routes, std::move(message), std::move(address), shared_from_this());
  }

 private:
  std::weak_ptr<Connector::Routes> routes_;
};

}  // namespace

Connector::Connector(std::string name)
    : name_(std::move(name)), routes_(std::make_shared<Routes>()) {}

Connector::~Connector() = default;

void Connector::start() {
  for (const auto& provider : routes_->all()) provider->start();
}

void Connector::stop() {
  for (const auto& provider : routes_->all()) provider->stop();
}

void Connector::addServiceProvider(const std::string& address,
                                   std::shared_ptr<ServiceProvider> provider) {
  if (address.empty()) throw std::invalid_argument("A service provider needs an address.");
  if (address.front() == '?') {
    throw std::invalid_argument("A service provider address cannot begin with '?': \"" + address +
                                "\".");
  }
  if (!provider) {
    throw std::invalid_argument("No service provider given for address \"" + address + "\".");
  }
  routes_->add(address, std::move(provider));
}

bool Connector::removeServiceProvider(const std::string& address) {
  return routes_->remove(address);
}

std::set<std::string> Connector::listServiceProviders() const { return routes_->list(); }

std::shared_ptr<ServiceProvider> Connector::getServiceProvider(const std::string& address) const {
  return routes_->find(address);
}

std::shared_ptr<Context> Connector::newContext() {
  return std::make_shared<ConnectorContext>(routes_);
}

Future<std::unique_ptr<Message>> Connector::handle(std::unique_ptr<Message>&& message,
                                                   Address&& address,
                                                   std::shared_ptr<Context> context) {
  if (!context) context = newContext();
  return route(*routes_, std::move(message), std::move(address), std::move(context));
}

}  // namespace connector
