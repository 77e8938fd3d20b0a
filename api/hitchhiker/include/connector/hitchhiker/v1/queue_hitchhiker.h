#pragma once

// QueueHitchhiker, the one request of the hitchhiker area: a message of any
// area carried to the queue under a key. Owned by one std::unique_ptr at a
// time, like every message; not synchronised.

#include <memory>
#include <string>

#include "connector/hitchhiker/export.h"
#include "connector/message.h"
#include "connector/message_api.h"

namespace connector::hitchhiker::v1 {

class BRACKWHISTLE_EXPORT HitchhikerServiceProvider;

// Hands one message of any area (another QueueHitchhiker included) to the
// hitchhiker queue under `key`. The carried message stays inside the request
// until the handler takes it out; destroying the request destroys a message
// still carried, before the key.
class BRACKWHISTLE_EXPORT QueueHitchhiker
    : public MessageAPI<QueueHitchhiker, HitchhikerServiceProvider> {
 public:
  // Takes the message: the caller's pointer is empty afterwards.
  QueueHitchhiker(const std::string& key, std::unique_ptr<connector::Message>&& message);
  ~QueueHitchhiker() override;

  std::string key;
  std::unique_ptr<connector::Message> message;
};

}  // namespace connector::hitchhiker::v1
