#pragma once

namespace connector::http {

// Base of objects that add their routes to an HttpRouter when built and
// remove them when destroyed, so the routes live exactly as long as they do.
class HttpRouteProvider {
 public:
  virtual ~HttpRouteProvider() = default;

  HttpRouteProvider(const HttpRouteProvider&) = delete;
  HttpRouteProvider& operator=(const HttpRouteProvider&) = delete;

 protected:
  HttpRouteProvider() = default;
};

}  // namespace connector::http
