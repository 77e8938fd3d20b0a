/*
 * Keeps a process-wide list of part handlers, unique by name, and hands them out with parents
 * ahead of their children. A mutex guards the list, while callers get a copy made of shared
 * pointers. They can therefore run the handlers without the lock, and a handler unregistered
 * meanwhile stays alive until they finish.
 */
#include "dravnik/dk_package_part_handler.h"

#include <algorithm>
#include <stdexcept>

DKXPartHandler::DKXPartHandler(std::string handlerName, std::string parentHandlerName)
    : handlerName_(std::move(handlerName)), parentHandlerName_(std::move(parentHandlerName)) {}

DKXPartHandler::~DKXPartHandler() = default;

const std::string& DKXPartHandler::getHandlerName() const { return handlerName_; }

const std::string& DKXPartHandler::getParentHandlerName() const { return parentHandlerName_; }

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<const DKXPartHandler>> handlers;
};

Registry& registry() {
  // Built on first use, so handlers can register from static initialisers in other files.
  static Registry r;
  return r;
}

// Appends `h` after its ancestors that are registered; `visiting` breaks cycles.
void appendInOrder(const std::vector<std::shared_ptr<const DKXPartHandler>>& all,
                   const std::shared_ptr<const DKXPartHandler>& h,
                   std::vector<std::shared_ptr<const DKXPartHandler>>& out,
                   std::vector<const DKXPartHandler*>& visiting) {
  if (std::find(out.begin(), out.end(), h) != out.end()) return;
  // Entries are never taken off visiting, so each handler is expanded once. If A and B name each
  // other and A comes first, B is reached, finds A already visiting, and the result is B, A.
  if (std::find(visiting.begin(), visiting.end(), h.get()) != visiting.end()) return;
  visiting.push_back(h.get());
  const std::string& parent = h->getParentHandlerName();
  if (!parent.empty()) {
    // A parent name that nobody registered matches nothing, and the handler is then appended as if
    // it had no parent.
    for (const auto& p : all)
      if (p->getHandlerName() == parent) appendInOrder(all, p, out, visiting);
  }
  out.push_back(h);
}

}  // namespace

void DKXPartHandlerRegistry::registerHandler(std::shared_ptr<const DKXPartHandler> handler) {
  if (!handler) throw std::invalid_argument("A part handler is needed.");
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& h : r.handlers) {
    if (h->getHandlerName() == handler->getHandlerName()) {
      // Replaces in place, so the new handler keeps the old one's position in the order.
      h = std::move(handler);
      return;
    }
  }
  r.handlers.push_back(std::move(handler));
}

bool DKXPartHandlerRegistry::unregisterHandler(const std::string& handlerName) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return std::erase_if(r.handlers,
                       [&](const auto& h) { return h->getHandlerName() == handlerName; }) != 0;
}

std::vector<std::shared_ptr<const DKXPartHandler>> DKXPartHandlerRegistry::getHandlers() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<std::shared_ptr<const DKXPartHandler>> ordered;
  std::vector<const DKXPartHandler*> visiting;
  // Unrelated handlers keep their registration order; a parent is pulled forward only when a child
  // comes before it.
  for (const auto& h : r.handlers) appendInOrder(r.handlers, h, ordered, visiting);
  return ordered;
}
