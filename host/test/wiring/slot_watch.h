#pragma once

// Weak pointers to what every object slot of the host holds, for checking
// later that the objects went (the pairing-key objects included, which the
// recorder does not see).

#include <memory>
#include <string>
#include <vector>

#include "host_state.h"

namespace quillmere {

struct WatchedSlot {
  std::string name;
  std::weak_ptr<const void> object;
};

inline std::vector<WatchedSlot> watchFilledSlots() {
  std::vector<WatchedSlot> out;
#define TW_HOST_SLOT(NS, NAME, MEMBER) \
  if (objectSlots.MEMBER) out.push_back({#NS "::" #NAME, objectSlots.MEMBER});
#include "host_slots.def"
#undef TW_HOST_SLOT
  return out;
}

}  // namespace quillmere
