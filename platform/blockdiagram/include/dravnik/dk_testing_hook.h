#pragma once

#include <atomic>
#include <cstdint>

// A feature switch of the tool: an integer setting that code consults to turn
// a behaviour on (a value above 0). Every read counts one access, so tests can
// tell that a switch was consulted even when it was off.
//
// The constructor is constexpr and the class keeps no owned memory, so a hook
// defined at namespace scope is constant-initialised: it is valid before any
// dynamic initialiser of any library runs.
class DkTestingHook {
 public:
  // Called after the value changed, with the value it had before.
  using ChangeCallback = void (*)(DkTestingHook& hook, int previousValue);

  constexpr DkTestingHook(const char* name, const char* description, const char* source,
                          const char* group, int initialValue, ChangeCallback onChange) noexcept
      : name_(name),
        description_(description),
        source_(source),
        group_(group),
        initialValue_(initialValue),
        onChange_(onChange),
        value_(initialValue),
        accesses_(0) {}

  DkTestingHook(const DkTestingHook&) = delete;
  DkTestingHook& operator=(const DkTestingHook&) = delete;

  const char* getName() const { return name_; }
  const char* getDescription() const { return description_; }
  const char* getSource() const { return source_; }
  const char* getGroup() const { return group_; }
  int getInitialValue() const { return initialValue_; }

  // A read: counts one access.
  int getValue() const {
    accesses_.fetch_add(1, std::memory_order_relaxed);
    return value_.load(std::memory_order_relaxed);
  }
  // A read that tells whether the switch is on; counts one access.
  bool isOn() const { return getValue() > 0; }
  operator int() const { return getValue(); }
  // The tool's own look at the value (for display, saving, restoring); not a
  // consultation of the switch, so it counts no access.
  int peekValue() const { return value_.load(std::memory_order_relaxed); }

  // Calls the change callback when the value differs from the current one.
  void setValue(int value);
  // Back to the initial value, through setValue.
  void reset() { setValue(initialValue_); }

  std::uint64_t getAccessCount() const { return accesses_.load(std::memory_order_relaxed); }
  void resetAccessCount() { accesses_.store(0, std::memory_order_relaxed); }

 private:
  const char* name_;
  const char* description_;
  const char* source_;
  const char* group_;
  int initialValue_;
  ChangeCallback onChange_;
  std::atomic<int> value_;
  mutable std::atomic<std::uint64_t> accesses_;
};

// Sets a hook for the life of a scope and puts the earlier value back after.
class DkTestingHookOverride {
 public:
  DkTestingHookOverride(DkTestingHook& hook, int value);
  ~DkTestingHookOverride();
  DkTestingHookOverride(const DkTestingHookOverride&) = delete;
  DkTestingHookOverride& operator=(const DkTestingHookOverride&) = delete;

 private:
  DkTestingHook& hook_;
  int previous_;
};
