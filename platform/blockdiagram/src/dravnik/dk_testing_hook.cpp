/*
 * Holds an integer test value that reports real changes to a callback, plus a scoped override that
 * puts the earlier value back.
 */
#include "dravnik/dk_testing_hook.h"

void DkTestingHook::setValue(int value) {
  const int previous = value_.exchange(value, std::memory_order_relaxed);
  if (previous != value && onChange_ != nullptr) onChange_(*this, previous);
}

DkTestingHookOverride::DkTestingHookOverride(DkTestingHook& hook, int value)
    : hook_(hook), previous_(hook.peekValue()) {
  hook_.setValue(value);
}

DkTestingHookOverride::~DkTestingHookOverride() { hook_.setValue(previous_); }
