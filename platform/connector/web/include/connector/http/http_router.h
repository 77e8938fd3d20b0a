#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "connector/address.h"
#include "connector/stand_in/recorder.h"

namespace connector::http {

// Maps URL path prefixes to the hop chains that requests for them travel.
class HttpRouter {
 public:
  using RouteTable = std::vector<std::pair<std::string, Address>>;

  virtual ~HttpRouter() = default;

  // Adds the route, replacing one with the same path.
  virtual void addRoute(const std::string& path, Address address) = 0;
  // Returns whether a route with exactly this path existed.
  virtual bool removeRoute(const std::string& path) = 0;
  // The chain of the longest route path that prefixes the request path.
  virtual std::optional<Address> findRoute(const std::string& requestPath) const = 0;
  virtual RouteTable listRoutes() const = 0;
};

// The working router. Thread-safe.
//
// A route path matches a request path when it equals it, or when it is a
// prefix that ends at a segment boundary: "/ui" matches "/ui" and "/ui/a"
// but not "/uix". The empty path and "/" match every request path.
class HttpRouterImpl : public HttpRouter {
 public:
  HttpRouterImpl();
  explicit HttpRouterImpl(RouteTable routes);

  void addRoute(const std::string& path, Address address) override;
  bool removeRoute(const std::string& path) override;
  std::optional<Address> findRoute(const std::string& requestPath) const override;
  RouteTable listRoutes() const override;

 private:
  // Lets tests see each construction and release of the router.
  stand_in::RecordedObject recorded_;
  // Every request looks its route up: lookups share the lock.
  mutable std::shared_mutex mutex_;
  std::map<std::string, Address> routes_;
};

}  // namespace connector::http
