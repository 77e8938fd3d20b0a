#pragma once

// The one template behind every outside service class of the connector
// framework that the host builds but does not look into. Each class is one
// row of outside_classes.def; outside_classes.h turns the rows into classes.
// A generated class
//   - derives from the bases of its row, and implements the pure handlers of
//     a real message-API interface by refusing (HandledMessages below);
//   - has exactly one constructor, with the parameter types of its row, so a
//     host that passes anything else does not compile;
//   - keeps every pointer argument, as the real class would hold what it is
//     built from, so objects go away in the order the real graph lets them;
//   - records its construction (with the identities of its arguments) and
//     its release in the recorder, and throws when a failure is armed there.

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "connector/address.h"
#include "connector/context.h"
#include "connector/detail/visibility.h"
#include "connector/future.h"
#include "connector/message.h"
#include "connector/service_provider.h"
#include "connector/stand_in/recorder.h"

namespace connector::stand_in {

// What a class is to the connector: only providers may be added to it.
enum class ProviderKind {
  Service,        // a service object, handed to constructors
  Command,        // an administration command provider
  Serialization,  // a JSON serialisation of one area's messages
  Untyped,        // a provider with its own deliver
  Typed,          // a provider with typed delivery from ServiceProviderAPI
  Route,          // an HTTP route provider
  MessageMap,     // a container message map, built with the dispatcher
  Conversion,     // a Java conversion provider, built with the converter
};

constexpr bool isProvider(ProviderKind kind) {
  return kind == ProviderKind::Untyped || kind == ProviderKind::Typed;
}

// Root of the outside interfaces that have no base of their own.
class CONNECTOR_VISIBLE OutsideInterface {
 public:
  virtual ~OutsideInterface() = default;
};

template <class... B>
struct Bases {};
template <class... M>
struct Messages {};
template <class... B>
class CONNECTOR_VISIBLE InheritAll : public B... {};

// The requests of a real provider interface whose pure handlers a generated
// class must implement; specialised by the handler rows of the table.
template <class Interface>
struct HandledMessages {
  using type = Messages<>;
};

// Implements handle() for each request M by answering a failed future.
template <class Interface, class... M>
class CONNECTOR_VISIBLE Refusing;
template <class Interface>
class CONNECTOR_VISIBLE Refusing<Interface> : public Interface {};
template <class Interface, class M, class... Rest>
class CONNECTOR_VISIBLE Refusing<Interface, M, Rest...> : public Refusing<Interface, Rest...> {
 public:
  using Refusing<Interface, Rest...>::handle;
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<M>&&, Address&&,
                                          std::shared_ptr<Context>&&) override {
    return makeExceptionalFuture(std::runtime_error("Not served by the stand-in."));
  }
};

template <class Interface, class List>
struct Served;
template <class Interface, class... M>
struct Served<Interface, Messages<M...>> {
  using type = Refusing<Interface, M...>;
};
template <class Interface>
using ServedBase = typename Served<Interface, typename HandledMessages<Interface>::type>::type;

namespace detail {
// Takes over a pointer argument the constructor owns (a by-value parameter),
// so holding it costs no second count.
template <typename T>
std::shared_ptr<const void> holdIfPointer(T&& argument) {
  using Plain = std::remove_cvref_t<T>;
  if constexpr (requires { std::shared_ptr<const void>(std::declval<const Plain&>()); }) {
    return std::shared_ptr<const void>(std::forward<T>(argument));
  } else if constexpr (requires { boost::shared_ptr<const void>(std::declval<const Plain&>()); }) {
    // Keeps the boost-held object alive through a std::shared_ptr holder.
    if (argument) {
      return std::make_shared<boost::shared_ptr<const void>>(std::forward<T>(argument));
    }
  }
  return nullptr;
}
}  // namespace detail

// The untyped providers have a deliver of their own; the stand-in serves no
// message with it, unless a working stand-in base already delivers.
template <ProviderKind Kind, class Base>
class CONNECTOR_VISIBLE KindLayer : public Base {};
template <class Base>
requires std::is_abstract_v<Base>
class CONNECTOR_VISIBLE KindLayer<ProviderKind::Untyped, Base> : public Base {
 public:
  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&&, Address&&,
                                           std::shared_ptr<Context>&&) override {
    return makeExceptionalFuture(std::runtime_error("Not served by the stand-in."));
  }
};

template <class Self, ProviderKind Kind, class Signature, class BaseList>
class OutsideObject;

template <class Self, ProviderKind Kind, class... Args, class... B>
class CONNECTOR_VISIBLE OutsideObject<Self, Kind, void(Args...), Bases<B...>>
    : public KindLayer<Kind, InheritAll<ServedBase<B>...>> {
  static_assert(isProvider(Kind) == std::is_base_of_v<ServiceProvider, InheritAll<B...>>,
                "a provider kind must derive from connector::ServiceProvider, and only it");

 public:
  using Signature = void(Args...);
  static constexpr ProviderKind kind = Kind;

  explicit OutsideObject(Args... args)
      : OutsideObject(
            Described{recorder::recording() ? recorder::describeAll(args...) : std::string()},
            std::forward<Args>(args)...) {}

  const std::string& identity() const { return recorded_.identity(); }

 private:
  // The arguments are described before the object takes them over.
  struct Described {
    std::string text;
  };
  OutsideObject(Described described, Args&&... args)
      : held_{detail::holdIfPointer(std::forward<Args>(args))...},
        recorded_(Self::kClassName, static_cast<const void*>(this), described.text) {}

  // Declared first, so the release is recorded before what the object holds
  // goes.
  std::array<std::shared_ptr<const void>, sizeof...(Args)> held_;
  RecordedObject recorded_;
};

}  // namespace connector::stand_in
