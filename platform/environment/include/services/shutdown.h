#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Shutdown objects: a library registers one with the environment, which
// calls its shutdown() once when the environment shuts down. The registry
// owns every registered object for the rest of the process.
class ShutdownObject {
 public:
  explicit ShutdownObject(const char* name);
  virtual ~ShutdownObject();

  ShutdownObject(const ShutdownObject&) = delete;
  ShutdownObject& operator=(const ShutdownObject&) = delete;

  virtual bool exitState(bool forced) const;
  virtual bool isOkToExit() const;
  virtual bool closeAllWindows() const;
  virtual void shutdown();
  virtual void terminate() const;

  const std::string& name() const { return name_; }

  // Shutdown objects live in the environment's own heap: whoever creates one
  // allocates it with these, and the registry frees it with them.
  static void* operator new(std::size_t size);
  static void operator delete(void* pointer) noexcept;

 private:
  std::string name_;
};

class ShutdownRegistry {
 public:
  // Takes ownership. Null is ignored.
  static void RegisterObject(ShutdownObject* object);

  // Calls shutdown() on every registered object, last registered first, each
  // once per process; an exception of one object is written to standard
  // error as "Shutdown of <name> failed: <what>" and the others still run.
  // Then frees the objects. The environment program calls it on exit.
  static void runShutdown();

  // What the registry holds, for tests and the environment program.
  static std::vector<std::string> registeredNames();
  // Class allocations of ShutdownObject not yet freed.
  static std::size_t liveAllocations();
};
