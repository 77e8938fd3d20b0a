#include "connector/hitchhiker/v1/queue_hitchhiker.h"

#include "connector/hitchhiker/v1/hitchhiker_service_provider.h"

namespace connector::hitchhiker::v1 {

QueueHitchhiker::QueueHitchhiker(const std::string& key,
                                 std::unique_ptr<connector::Message>&& message)
    : key(key), message(std::move(message)) {}

// Members go in reverse order of declaration: the carried message first.
QueueHitchhiker::~QueueHitchhiker() = default;

}  // namespace connector::hitchhiker::v1
