#pragma once

// The one call a bundle activator makes per provider: a watcher that keeps the
// provider's factory registered while the services it is built from exist.
// The caller owns the watcher, and dropping it withdraws the registration. A
// registration that fails while the watcher is made throws out of the call.

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/service_provider.h"
#include "connector/us_common/connector_lifecycle.h"
#include "connector/us_common/dependency.h"
#include "connector/us_common/detail/framework.h"
#include "connector/us_common/make_interface_map.h"
#include "connector/us_common/no_op_lifecycle.h"
#include "connector/us_common/registration.h"
#include "connector/us_common/service_constructor.h"
#include "connector/us_common/service_factory_constructor.h"
#include "connector/us_common/value.h"
#include "connector/us_common/watcher.h"

namespace connector::us_common {

namespace detail {

// The services a watcher waits for: the connector when the provider is
// added to it, then every dependency argument in order; values add none.
template <typename L>
struct LifecycleWaitsFor {
  using type = std::tuple<>;
};
template <>
struct LifecycleWaitsFor<ConnectorLifecycle> {
  using type = std::tuple<Dependency<Connector>>;
};

template <typename A>
struct ArgumentWaitsFor {
  using type = std::tuple<>;
};
template <typename X>
struct ArgumentWaitsFor<Dependency<X>> {
  using type = std::tuple<Dependency<X>>;
};

template <typename... Tuples>
using TupleCat = decltype(std::tuple_cat(std::declval<Tuples>()...));

template <typename R, typename Waits>
struct WatcherFor;
template <typename R, typename D1>
struct WatcherFor<R, std::tuple<D1>> {
  using type = Watcher1<R, D1>;
};
template <typename R, typename D1, typename D2>
struct WatcherFor<R, std::tuple<D1, D2>> {
  using type = Watcher2<R, D1, D2>;
};

template <typename T, typename I, typename L, typename... Args>
std::shared_ptr<Watcher> buildWatcher(us::BundleContext* context, const std::string& classifier,
                                      L lifecycle, Args... args) {
  using Constructor = ServiceConstructor<T, L, Args...>;
  using FactoryConstructor = ServiceFactoryConstructor<Constructor, MakeInterfaceMap<T, I>>;
  using ServiceRegistration =
      Registration<FactoryConstructor, MakeInterfaceMap<us::ServiceFactory, I>>;
  using WaitsFor =
      TupleCat<typename LifecycleWaitsFor<L>::type, typename ArgumentWaitsFor<Args>::type...>;
  using WatcherType = typename WatcherFor<ServiceRegistration, WaitsFor>::type;

  us::ServiceProperties properties;
  properties.emplace("classifier", us::Any(classifier));
  ServiceRegistration registration(
      FactoryConstructor(Constructor(std::move(args)..., std::move(lifecycle))),
      std::move(properties));
  return std::apply(
      [&](auto... dependencies) -> std::shared_ptr<Watcher> {
        return std::shared_ptr<Watcher>(
            new WatcherType(context, std::move(registration), std::move(dependencies)...));
      },
      WaitsFor{});
}

}  // namespace detail

// A watcher that registers a factory for providers of class T under the
// interface I, with the property "classifier", while every service that
// building T looks up is registered: the connector when the lifecycle is a
// ConnectorLifecycle, then each Dependency argument. The arguments
// (Dependency<X> or Value<V>, one or three, in the order of T's constructor)
// and the lifecycle go into the factory's service constructor; the watcher
// waits with fresh dependencies of its own.
template <typename T, typename I, typename A1, typename L>
std::shared_ptr<Watcher> makeServiceWatcher(us::BundleContext* context,
                                            const std::string& classifier, A1 argument1,
                                            L lifecycle) {
  return detail::buildWatcher<T, I>(context, classifier, std::move(lifecycle),
                                    std::move(argument1));
}

template <typename T, typename I, typename A1, typename A2, typename A3, typename L>
std::shared_ptr<Watcher> makeServiceWatcher(us::BundleContext* context,
                                            const std::string& classifier, A1 argument1,
                                            A2 argument2, A3 argument3, L lifecycle) {
  return detail::buildWatcher<T, I>(context, classifier, std::move(lifecycle), std::move(argument1),
                                    std::move(argument2), std::move(argument3));
}

// A watcher for a connector service provider of class T, built from the
// configuration service and added to the connector under `name`, while the
// connector and a configuration service are registered.
template <typename T>
std::shared_ptr<Watcher> makeConnectorServiceWatcher(us::BundleContext* context,
                                                     const std::string& name,
                                                     const std::string& classifier) {
  return makeServiceWatcher<T, ServiceProvider>(
      context, classifier, Dependency<configuration::Configuration>(), ConnectorLifecycle(name));
}

}  // namespace connector::us_common
