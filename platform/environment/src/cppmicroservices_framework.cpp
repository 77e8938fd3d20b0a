#include "foundation/cppmicroservices/framework.h"

#include <mutex>

namespace foundation::cppmicroservices {
namespace {

struct ProcessFramework {
  std::mutex mutex;
  bool available = true;
  std::shared_ptr<us::Framework> framework;
};

ProcessFramework& processFramework() {
  // Never destroyed: bundles and services may still be released by other
  // static destructors at exit.
  static auto* instance = new ProcessFramework;
  return *instance;
}

}  // namespace

std::shared_ptr<us::Framework> getFramework() {
  auto& process = processFramework();
  std::lock_guard<std::mutex> lock(process.mutex);
  if (!process.available) return nullptr;
  if (!process.framework) {
    auto framework = us::FrameworkFactory().NewFramework();
    framework->Start();
    process.framework = std::move(framework);
  }
  return process.framework;
}

namespace testing {

void setFrameworkAvailable(bool available) {
  auto& process = processFramework();
  std::lock_guard<std::mutex> lock(process.mutex);
  process.available = available;
}

void resetFramework() {
  auto& process = processFramework();
  std::shared_ptr<us::Framework> old;
  {
    std::lock_guard<std::mutex> lock(process.mutex);
    old = std::move(process.framework);
  }
  // Stopped outside the lock: bundles' activators and listeners may ask for
  // the framework while it stops.
  if (old) old->Stop();
}

}  // namespace testing
}  // namespace foundation::cppmicroservices
