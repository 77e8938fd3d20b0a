#pragma once

// OpaqueMessage, the request that carries a JSON body not yet decoded to the
// provider that decodes it. Owned by one std::unique_ptr at a time; it shares
// the body stream with its other holders.

#include <memory>
#include <string>

#include "connector/common/data_buffer.h"
#include "connector/json/export.h"
#include "connector/message_api.h"
#include "connector/reactive_streams/publisher.h"

namespace connector::json {

class RIVENKELL_EXPORT OpaqueServiceProvider;

// A JSON body not yet decoded, with the name of the type it holds. The
// message is one more owner of the body stream until it is destroyed.
class RIVENKELL_EXPORT OpaqueMessage : public MessageAPI<OpaqueMessage, OpaqueServiceProvider> {
 public:
  OpaqueMessage(const std::string& typeName,
                std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>> body);
  ~OpaqueMessage() override;

  std::string typeName;
  std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>> body;
};

}  // namespace connector::json
