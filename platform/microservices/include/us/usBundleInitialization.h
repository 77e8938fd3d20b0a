// The entry points a bundle library exports, written by two macros. Define
// US_BUNDLE_NAME (the symbolic name, an identifier) when compiling the
// bundle, and use each macro once in one source file at namespace scope:
//
//   US_INITIALIZE_BUNDLE
//   US_EXPORT_BUNDLE_ACTIVATOR(my::Activator)
#pragma once

#include <atomic>
#include <memory>

#include "usBundleActivator.h"
#include "usBundleContext.h"

#define US_CONCAT_IMPL(a, b) a##b
#define US_CONCAT(a, b) US_CONCAT_IMPL(a, b)
#define US_ABI_EXPORT __attribute__((visibility("default")))

// The framework's stored context pointer: _us_get_bundle_context_instance_<name>
// and _us_set_bundle_context_instance_<name>.
#define US_INITIALIZE_BUNDLE                                                              \
  namespace {                                                                             \
  std::atomic<us::BundleContext*> us_bundle_context_instance{nullptr};                    \
  }                                                                                       \
  extern "C" US_ABI_EXPORT us::BundleContext* US_CONCAT(_us_get_bundle_context_instance_, \
                                                        US_BUNDLE_NAME)() {               \
    return us_bundle_context_instance.load();                                             \
  }                                                                                       \
  extern "C" US_ABI_EXPORT void US_CONCAT(_us_set_bundle_context_instance_,               \
                                          US_BUNDLE_NAME)(us::BundleContext * context) {  \
    us_bundle_context_instance.store(context);                                            \
  }

// _us_bundle_activator_instance_<name>: one activator, made with new on the
// first call and deleted when the library is unloaded.
#define US_EXPORT_BUNDLE_ACTIVATOR(_activator_type)                                       \
  extern "C" US_ABI_EXPORT us::BundleActivator* US_CONCAT(_us_bundle_activator_instance_, \
                                                          US_BUNDLE_NAME)() {             \
    static std::unique_ptr<_activator_type> instance(new _activator_type());              \
    return instance.get();                                                                \
  }
