#include "connector/connector.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace connector {

class Connector::Routes {
 public:
  void add(const std::string& address, std::shared_ptr<ServiceProvider> provider) {
    std::shared_ptr<ServiceProvider> replaced;  // released after the lock
    std::lock_guard<std::shared_mutex> lock(mutex_);
    // Adds in address order go at the end without a search.
    auto at =
        order_.empty() || order_.back()->address < address ? order_.cend() : lowerBound(address);
    if (at != order_.cend() && (*at)->address == address) {
      replaced = std::exchange((*at)->provider, std::move(provider));
      return;
    }
    // Everything that can fail comes before the table changes.
    const std::size_t index = at - order_.cbegin();
    if (order_.size() == order_.capacity()) {
      order_.reserve(std::max<std::size_t>(64, 2 * order_.size()));
    }
    Entry* entry;
    if (free_.empty()) {
      entry = &slots_.emplace_back(Entry{address, std::move(provider)});
    } else {
      std::string copy(address);
      entry = free_.back();
      free_.pop_back();
      *entry = {std::move(copy), std::move(provider)};
    }
    order_.insert(order_.cbegin() + index, entry);
  }

  bool remove(const std::string& address) {
    std::shared_ptr<ServiceProvider> removed;  // both released after the lock
    std::string removedAddress;
    std::lock_guard<std::shared_mutex> lock(mutex_);
    // A stop removes in address order: the first entry, without a search.
    auto at = !order_.empty() && order_.front()->address == address ? order_.cbegin()
                                                                    : lowerBound(address);
    if (at == order_.cend() || (*at)->address != address) return false;
    Entry* entry = *at;
    free_.reserve(slots_.size());  // before anything changes: cannot fail later
    removed = std::move(entry->provider);
    removedAddress = std::move(entry->address);
    order_.erase(at);
    free_.push_back(entry);
    return true;
  }

  std::shared_ptr<ServiceProvider> find(const std::string& address) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    auto at = lowerBound(address);
    return at == order_.cend() || (*at)->address != address ? nullptr : (*at)->provider;
  }

  std::set<std::string> list() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    std::set<std::string> addresses;
    // The index is already in address order: each address goes at the end.
    for (const Entry* entry : order_) addresses.emplace_hint(addresses.end(), entry->address);
    return addresses;
  }

  std::vector<std::shared_ptr<ServiceProvider>> all() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    std::vector<std::shared_ptr<ServiceProvider>> providers;
    providers.reserve(order_.size());
    for (const Entry* entry : order_) providers.push_back(entry->provider);
    return providers;
  }

 private:
  struct Entry {
    std::string address;
    std::shared_ptr<ServiceProvider> provider;
  };
  using Order = std::vector<Entry*>;

  Order::const_iterator lowerBound(const std::string& address) const {
    return std::lower_bound(
        order_.cbegin(), order_.cend(), address,
        [](const Entry* entry, const std::string& wanted) { return entry->address < wanted; });
  }

  // Every hop of every request looks its provider up: lookups share the
  // lock, only adds and removes take it alone.
  mutable std::shared_mutex mutex_;
  // The entries stay where they were added (a deque never moves them), and
  // an index of pointers to them is kept in address order. Adding or
  // removing then shifts a few pointers instead of the entries themselves: a
  // host adds dozens of providers in its own order and removes them all in
  // address order, which would move every entry behind the first each time.
  // Entries of removed providers are reused by the next adds.
  std::deque<Entry> slots_;
  Order order_;
  std::vector<Entry*> free_;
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

// The address as it was before hops were popped from it, for error texts.
std::string routeText(std::vector<std::string> popped, const Address& rest) {
  popped.insert(popped.end(), rest.hops().begin(), rest.hops().end());
  return Address(std::move(popped)).toString();
}

// Delivers to the first hop that has a provider, skipping absent optional
// ones. The message stays with the caller when no provider is found. The
// route's text is only put together for a failure: most deliveries find the
// first hop.
Future<std::unique_ptr<Message>> route(const Connector::Routes& routes,
                                       std::unique_ptr<Message>&& message, Address&& address,
                                       std::shared_ptr<Context>&& context) {
  std::vector<std::string> skipped;
  while (!address.empty()) {
    std::string hop = address.pop();
    const bool optional = !hop.empty() && hop.front() == '?';
    std::shared_ptr<ServiceProvider> provider =
        optional ? routes.find(hop.substr(1)) : routes.find(hop);
    if (!provider) {
      skipped.push_back(hop);
      if (optional) continue;
      return failWith("No service provider at address \"" + hop + "\" (route \"" +
                      routeText(std::move(skipped), address) + "\").");
    }
    try {
      return provider->deliver(std::move(message), std::move(address), std::move(context));
    } catch (...) {
      return failWith(std::current_exception());
    }
  }
  if (skipped.empty()) return failWith("Cannot deliver a message along an empty address.");
  return failWith("No service provider left on route \"" + routeText(std::move(skipped), address) +
                  "\".");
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
