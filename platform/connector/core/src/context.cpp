/*
 * Stores attributes by key under a mutex and supplies the delivery used when no derived context
 * overrides it, which always fails.
 */
#include "connector/context.h"

#include <stdexcept>
#include <utility>

namespace connector {

bool Context::hasAttribute(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return attributes_.count(key) != 0;
}

void Context::setAttribute(const std::string& key, boost::any value, int mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  attributes_[key] = Attribute{std::move(value), mode};
}

// An absent key gives an empty value, and so can a stored attribute; hasAttribute() tells the two
// apart.
boost::any Context::getAttribute(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = attributes_.find(key);
  return it == attributes_.end() ? boost::any() : it->second.value;
}

// An absent key gives -1.
int Context::getAttributeMode(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = attributes_.find(key);
  return it == attributes_.end() ? -1 : it->second.mode;
}

void Context::removeAttribute(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  attributes_.erase(key);
}

Future<std::unique_ptr<Message>> Context::handle(std::unique_ptr<Message>&& message,
                                                 Address&& address) {
  // The message is not moved from, so it stays with the caller.
  return makeFailedFuture(std::runtime_error("Cannot deliver to \"" + address.toString() +
                                             "\": the context is not bound to a connector."));
}

}  // namespace connector
