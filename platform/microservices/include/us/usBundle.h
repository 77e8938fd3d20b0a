// A bundle: the framework itself, or a shared library installed from a path.
//
// A bundle library carries its manifest as a zip archive appended to the end
// of the .so file (the ELF loader ignores trailing bytes). The archive holds
// "<symbolic_name>/manifest.json", a JSON object whose keys become the
// bundle's headers, and may hold a folder entry "<symbolic_name>/"; offsets
// inside the archive count from the archive's own first byte, as a plain
// `cat lib.so bundle.zip > lib.so` leaves them. The CMake function
// us_embed_bundle_manifest(<target> <symbolic_name> <manifest.json>) in
// platform/microservices/cmake/UsBundle.cmake does this after each link.
//
// The library exports, with C linkage and default visibility (the macros of
// usBundleInitialization.h write them):
//   us::BundleContext* _us_get_bundle_context_instance_<symbolic_name>()
//   void _us_set_bundle_context_instance_<symbolic_name>(us::BundleContext*)
//   us::BundleActivator* _us_bundle_activator_instance_<symbolic_name>()
// the last one optional (a bundle without it has no activator). The
// activator stays owned by the library. The library is loaded on the first
// Start and stays loaded for the rest of the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "usAny.h"
#include "usServiceReference.h"

namespace us {

class BundleContext;
namespace detail {
struct BundlePrivate;
struct CoreContext;
}  // namespace detail

class Bundle {
 public:
  enum State {
    STATE_UNINSTALLED = 0x01,
    STATE_INSTALLED = 0x02,
    STATE_RESOLVED = 0x04,
    STATE_STARTING = 0x08,
    STATE_STOPPING = 0x10,
    STATE_ACTIVE = 0x20
  };

  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;
  virtual ~Bundle();

  // 0 for the framework, then increasing in order of installation.
  long GetBundleId() const;
  // The folder name of the manifest in the bundle's archive
  // ("system_bundle" for the framework).
  std::string GetSymbolicName() const;
  // The same as GetSymbolicName.
  std::string GetName() const;
  // The path the bundle was installed from.
  std::string GetLocation() const;
  State GetState() const;

  // The bundle's context. The pointer stays valid for the life of the
  // framework; its operations throw std::runtime_error("The bundle context
  // is no longer valid") while the bundle is not starting, active or
  // stopping.
  BundleContext* GetBundleContext() const;

  // A manifest header (an empty Any when absent): strings, numbers and bools
  // as std::string, int/double and bool; arrays as std::vector<Any>, objects
  // as AnyMap.
  Any GetProperty(const std::string& key) const;
  AnyMap GetHeaders() const;

  std::vector<ServiceReferenceU> GetRegisteredServices() const;
  std::vector<ServiceReferenceU> GetServicesInUse() const;

  // Loads the library (first time), binds its entry points, hands it its
  // context and runs its activator's Start. std::runtime_error when an entry
  // point is missing, the library does not load, or Start throws (the bundle
  // is then left resolved, with nothing registered). Starting an active
  // bundle does nothing. For the framework: makes it active.
  void Start();
  // Runs the activator's Stop, then withdraws what the bundle registered,
  // gives back what it got and removes its listeners. Stopping a bundle that
  // is not active does nothing. For the framework: stops every bundle, newest
  // first, then itself.
  void Stop();
  // Stops the bundle and removes it from the framework's list.
  void Uninstall();

 protected:
  friend struct detail::CoreContext;
  explicit Bundle(std::shared_ptr<detail::BundlePrivate> d);

  std::shared_ptr<detail::BundlePrivate> d_;
};

std::ostream& operator<<(std::ostream& os, const Bundle& bundle);

}  // namespace us
