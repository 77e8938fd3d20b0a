#pragma once

// Behaviors, the interface of the outside service of named behaviour sets.
// Every answer comes as a future that the service resolves.

#include <memory>
#include <string>
#include <unordered_map>

#include "connector/future.h"
#include "connector/shadow_files/export.h"

namespace connector::shadow_files {

// Named behaviour sets and the behaviours they define.
class DUNSABLE_EXPORT Behaviors {
 public:
  virtual ~Behaviors();

  virtual Future<std::string> getBehavior(const std::string& first, const std::string& second) = 0;
  // Takes the map by rvalue reference, so a caller must pass a temporary or std::move a named map
  // and not rely on its contents afterwards.
  virtual Future<bool> registerBehaviorSet(
      const std::string& name, std::unordered_map<std::string, std::string>&& behaviors) = 0;
  virtual Future<bool> unregisterBehaviorSet(const std::string& name) = 0;
  virtual Future<std::string> pushBehaviorSet(const std::string& name) = 0;
  virtual Future<bool> removeBehaviorSet(const std::string& name) = 0;
  virtual std::shared_ptr<Behaviors> getPtr() = 0;

 protected:
  Behaviors();
};

}  // namespace connector::shadow_files
