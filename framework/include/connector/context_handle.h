#pragma once

// connector::Context::handle<T>, the typed forwarding helper: the definition
// of the member template that connector/context.h declares.

#include <memory>
#include <utility>

#include "connector/context.h"
#include "connector/future.h"

namespace connector {

template <typename T>
connector::Future<std::unique_ptr<connector::Message>> Context::handle(
    std::unique_ptr<T>&& message, connector::Address&& address) {
  static_assert(std::is_base_of_v<connector::Message, T>, "T must derive from connector::Message");
  // 1. The caller's pointer is empty from here on; a message the context did
  //    not take is destroyed when this local goes (also on an exception).
  std::unique_ptr<connector::Message> local(std::move(message));
  connector::Future<std::unique_ptr<connector::Message>> result;
  {
    // 2. The virtual handle, with the address exactly as received.
    connector::Future<std::unique_ptr<connector::Message>> reply =
        this->handle(std::move(local), std::move(address));
    // 3. Pass-through continuation.
    result = reply.then([](connector::Future<std::unique_ptr<connector::Message>>& future) {
      return future.get();
    });
    // 4. The reply future is destroyed here.
  }
  // 5. A message still held locally is destroyed.
  local.reset();
  // 6.
  return result;
}

}  // namespace connector
