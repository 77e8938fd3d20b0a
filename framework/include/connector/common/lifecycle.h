#pragma once

// The running flag and start/stop hooks that every connector service provider
// inherits. The flag is atomic, so deliveries on any thread may read it; start
// and stop belong to the single owner and are not serialised with each other.

#include <atomic>

#include "connector/detail/visibility.h"

namespace connector::common {

// Running flag and start/stop hooks of everything the connector owns the
// lifecycle of. An object counts as running from its construction; the owner
// (the connector, or a test standing in for it) clears the flag with stop(),
// after which typed delivery refuses messages.
class CONNECTOR_VISIBLE Lifecycle {
 public:
  virtual ~Lifecycle() = default;

  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  bool isRunning() const { return running.load(); }

  // Owner side: sets the flag, then runs the hook.
  void start() {
    running.store(true);
    doStart();
  }

  // Owner side: clears the flag first, so no delivery starts while the hook runs.
  void stop() {
    running.store(false);
    doStop();
  }

  // Public so that typed delivery, which is compiled into other libraries, can
  // read it with one atomic load.
  std::atomic<bool> running;

 protected:
  Lifecycle() { running.store(true, std::memory_order_seq_cst); }

  virtual void doStart() {}
  virtual void doStop() {}
};

}  // namespace connector::common
