#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DKRootBD;

// Base of the tool's part handlers: each loads and saves one part of a
// diagram's model package. The tool calls `load` after it read the diagram
// part and `save` while it writes a package; a handler whose parent handler
// name is set runs after that handler.
class DKXPartHandler {
 public:
  DKXPartHandler(std::string handlerName, std::string parentHandlerName);
  DKXPartHandler(const DKXPartHandler&) = default;
  DKXPartHandler& operator=(const DKXPartHandler&) = default;

  virtual ~DKXPartHandler();
  virtual void doLoad(DKRootBD* diagram) const = 0;
  virtual void doSave(DKRootBD* diagram) const = 0;
  virtual const std::string& getHandlerName() const;
  virtual const std::string& getParentHandlerName() const;

  void load(DKRootBD* diagram) const { doLoad(diagram); }
  void save(DKRootBD* diagram) const { doSave(diagram); }

 private:
  std::string handlerName_;
  std::string parentHandlerName_;
};

// The part handlers the tool calls, process-wide. Thread-safe.
class DKXPartHandlerRegistry {
 public:
  // Replaces a handler of the same name.
  static void registerHandler(std::shared_ptr<const DKXPartHandler> handler);
  // False when no handler has that name.
  static bool unregisterHandler(const std::string& handlerName);
  // In registration order, except that a handler follows its parent handler.
  static std::vector<std::shared_ptr<const DKXPartHandler>> getHandlers();
};
