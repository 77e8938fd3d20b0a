#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connector/detail/visibility.h"
#include "connector/message_api.h"

namespace connector::container::v1 {

class ContainerServiceProvider;

using PropertyMap = std::multimap<std::string, std::string>;

// One message inside a container: its serialised content and its properties
// (names compared exactly, e.g. "pklen").
struct ContainerEntry {
  std::string content;
  PropertyMap properties;
};

// A batch of messages from one client, grouped by message name
// ("ClientType", "NewSession", ...), each name with its entries in order.
class CONNECTOR_VISIBLE ContainerRequest
    : public MessageAPI<ContainerRequest, ContainerServiceProvider> {
 public:
  ContainerRequest() = default;
  explicit ContainerRequest(std::map<std::string, std::vector<ContainerEntry>> entries)
      : entries(std::move(entries)) {}
  ~ContainerRequest() override = default;

  std::map<std::string, std::vector<ContainerEntry>> entries;
};

// The replies to a container request, grouped like the request: for each
// message name, the reply messages in the order of the request's entries.
class CONNECTOR_VISIBLE ContainerResponse
    : public MessageAPI<ContainerResponse, ContainerServiceProvider> {
 public:
  ContainerResponse() = default;
  ~ContainerResponse() override = default;

  std::map<std::string, std::vector<std::unique_ptr<Message>>> replies;
};

}  // namespace connector::container::v1

// Delivering a request or response needs its provider's handle().
#include "connector/container/v1/container_service_provider.h"
