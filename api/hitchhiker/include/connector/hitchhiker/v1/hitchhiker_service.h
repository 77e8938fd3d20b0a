#pragma once

// HitchhikerService, the interface of the outside queue that keeps messages
// under narrow-text keys. It owns each message from queueMessage on and hands
// the queued ones back grouped by key. Answers come as futures.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "connector/future.h"
#include "connector/hitchhiker/export.h"
#include "connector/message.h"

namespace connector::hitchhiker::v1 {

// Queue of messages kept under narrow-text keys.
class BRACKWHISTLE_EXPORT HitchhikerService {
 public:
  virtual ~HitchhikerService();

  // The parameters match the fields of QueueHitchhiker, so a handler can pass request->key and
  // std::move(request->message) straight on.
  virtual Future<bool> queueMessage(const std::string& key,
                                    std::unique_ptr<connector::Message>&& message) = 0;

  // Everything queued, grouped by key.
  virtual Future<std::unordered_map<std::string, std::vector<std::unique_ptr<connector::Message>>>>
  getQueuedMessages() = 0;

  virtual std::shared_ptr<HitchhikerService> getPtr() = 0;

 protected:
  HitchhikerService();
};

}  // namespace connector::hitchhiker::v1
