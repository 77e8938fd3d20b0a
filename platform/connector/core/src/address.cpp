#include "connector/address.h"

#include <stdexcept>
#include <utility>

namespace connector {
namespace {

void checkHopCount(std::size_t count) {
  if (count > Address::kMaxHops) {
    throw std::invalid_argument("An address holds at most 8 hops, not " + std::to_string(count) +
                                ".");
  }
}

}  // namespace

Address::Address(std::initializer_list<std::string> hops) : hops_(hops) {
  checkHopCount(hops_.size());
}

Address::Address(std::vector<std::string> hops) : hops_(std::move(hops)) {
  checkHopCount(hops_.size());
}

const std::string& Address::front() const {
  if (hops_.empty()) throw std::out_of_range("The address is empty.");
  return hops_.front();
}

std::string Address::pop() {
  if (hops_.empty()) throw std::out_of_range("The address is empty.");
  std::string first = std::move(hops_.front());
  hops_.erase(hops_.begin());
  return first;
}

Address Address::rest() const {
  Address result;
  if (!hops_.empty()) result.hops_.assign(hops_.begin() + 1, hops_.end());
  return result;
}

std::string Address::toString() const {
  std::string text;
  for (std::size_t i = 0; i < hops_.size(); ++i) {
    if (i > 0) text += " -> ";
    text += hops_[i];
  }
  return text;
}

}  // namespace connector
