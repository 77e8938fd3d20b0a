#include "connector/http/http_router.h"

#include <mutex>

namespace connector::http {
namespace {

bool routeMatches(const std::string& route, const std::string& path) {
  if (route.empty() || route == "/") return true;
  if (path.compare(0, route.size(), route) != 0) return false;
  return path.size() == route.size() || route.back() == '/' || path[route.size()] == '/';
}

}  // namespace

HttpRouterImpl::HttpRouterImpl() : recorded_("connector::http::HttpRouterImpl", this, "") {}

HttpRouterImpl::HttpRouterImpl(RouteTable routes)
    : recorded_(
          "connector::http::HttpRouterImpl", this,
          stand_in::recorder::recording() ? stand_in::recorder::describe(routes) : std::string()) {
  for (auto& [path, address] : routes) routes_[path] = std::move(address);
}

void HttpRouterImpl::addRoute(const std::string& path, Address address) {
  stand_in::recorder::throwIfCallFails("connector::http::HttpRouterImpl::addRoute");
  const bool recording = stand_in::recorder::recording();
  std::string line = recording ? "route " + path + " " + stand_in::recorder::describe(address) : "";
  {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    routes_[path] = std::move(address);
  }
  if (recording) stand_in::recorder::line(line);
}

bool HttpRouterImpl::removeRoute(const std::string& path) {
  bool removed;
  {
    std::lock_guard<std::shared_mutex> lock(mutex_);
    removed = routes_.erase(path) != 0;
  }
  if (stand_in::recorder::recording()) stand_in::recorder::line("unroute " + path);
  return removed;
}

std::optional<Address> HttpRouterImpl::findRoute(const std::string& requestPath) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  const std::pair<const std::string, Address>* best = nullptr;
  for (const auto& route : routes_) {
    if (routeMatches(route.first, requestPath) &&
        (best == nullptr || route.first.size() > best->first.size())) {
      best = &route;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->second;
}

HttpRouter::RouteTable HttpRouterImpl::listRoutes() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return RouteTable(routes_.begin(), routes_.end());
}

}  // namespace connector::http
