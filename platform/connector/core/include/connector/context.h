#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/any.hpp>

#include "connector/address.h"
#include "connector/future.h"
#include "connector/message.h"

namespace connector {

// The per-request context. It carries named attributes (such as
// "clientType") from hop to hop, and it is how a provider in the middle of a
// hop chain passes the request on: handle() delivers to the next hop of the
// address it is given.
//
// A context made directly has no connector behind it; its handle() fails. The
// connector hands every provider a context bound to itself
// (Connector::newContext), and tests may derive their own.
class Context : public std::enable_shared_from_this<Context> {
 public:
  // Attribute modes. This layer stores the mode with the value and gives it
  // no further meaning; setAttribute replaces an earlier value in every mode.
  static constexpr int kRequestScope = 0;
  static constexpr int kChainScope = 1;
  static constexpr int kSessionScope = 2;

  Context() = default;
  virtual ~Context() = default;

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Attributes are safe to read and write from several threads.
  bool hasAttribute(const std::string& key) const;
  void setAttribute(const std::string& key, boost::any value, int mode);
  // An empty boost::any when the key has no value.
  boost::any getAttribute(const std::string& key) const;
  // The mode the attribute was set with; -1 when the key has no value.
  int getAttributeMode(const std::string& key) const;
  void removeAttribute(const std::string& key);

  // Delivers the message to the first hop of the address, passing the rest
  // of the address on, and returns the reply future. The message may be
  // taken; a message that is not taken stays with the caller.
  virtual Future<std::unique_ptr<Message>> handle(std::unique_ptr<Message>&& message,
                                                  Address&& address);

  // Typed form for providers: takes the message in every case and returns a
  // future resolved by the caller's own copy of the future templates. Defined
  // in connector/context_handle.h, which callers include.
  template <typename T>
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<T>&& message, Address&& address);

 private:
  struct Attribute {
    boost::any value;
    int mode;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Attribute> attributes_;
};

}  // namespace connector
