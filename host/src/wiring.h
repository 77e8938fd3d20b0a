#pragma once

// What a group routine uses: the slots, the virtual-machine handle, and two
// helpers that keep every routine to the same two steps.
//
//   void createFooServices() {
//     build(objectSlots.fooServiceImpl, as<connector::json::JsonSerializer>(
//                                           objectSlots.jsonSerializerImpl));
//     build(objectSlots.fooServiceProvider, objectSlots.fooServiceImpl, virtualMachine);
//     addProvider("connector/v1/foo", objectSlots.fooServiceProvider);
//   }

#include <memory>
#include <string>
#include <utility>

#include "connector/service_provider.h"
#include "group_routines.h"
#include "host_state.h"

namespace quillmere {

// Creates the object with these arguments, owned by a std::shared_ptr from
// the start (so enable_shared_from_this works), and stores it in its slot,
// which releases what the slot held. make_shared keeps object and count in
// one allocation, which a start of many objects feels. The constructor's
// parameter types decide what is accepted: shared pointers convert to the
// interface the constructor takes, anything else fails to compile.
template <class T, class... Args>
const std::shared_ptr<T>& build(std::shared_ptr<T>& slot, Args&&... args) {
  slot = std::make_shared<T>(std::forward<Args>(args)...);
  return slot;
}

// A new reference to a slot's object as the interface a constructor takes,
// where the conversion must be spelled out (an overloaded constructor).
template <class Interface, class T>
std::shared_ptr<Interface> as(const std::shared_ptr<T>& object) {
  return object;
}

// Adds the provider to the connector of the connector slot under the
// address.
template <class P>
void addProvider(const std::string& address, const std::shared_ptr<P>& provider) {
  objectSlots.connectorImpl2->addServiceProvider(
      address, std::shared_ptr<connector::ServiceProvider>(provider));
}

}  // namespace quillmere
