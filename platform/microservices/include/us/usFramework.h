// The framework: the bundle (id 0) that holds the service registry and every
// installed bundle. Made by FrameworkFactory.
#pragma once

#include <memory>

#include "usAny.h"
#include "usBundle.h"

namespace us {

class Framework : public Bundle {
 public:
  // Stops the framework (every bundle, newest first) if it is running.
  ~Framework() override;

  // Makes the framework's context valid without starting it; Start calls it
  // when needed.
  void Init();

 private:
  friend class FrameworkFactory;
  explicit Framework(std::shared_ptr<detail::BundlePrivate> d);
};

class FrameworkFactory {
 public:
  // A new framework, installed but not started. `configuration` is kept as
  // the framework bundle's headers.
  std::shared_ptr<Framework> NewFramework(const AnyMap& configuration = AnyMap());
};

}  // namespace us
