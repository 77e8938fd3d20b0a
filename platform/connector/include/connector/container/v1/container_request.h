#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connector/message.h"

namespace connector::container::v1 {

using PropertyMap = std::multimap<std::string, std::string>;

// One message inside a container: its serialised content and its properties
// (names compared exactly, e.g. "pklen").
struct ContainerEntry {
  std::string content;
  PropertyMap properties;
};

// A batch of messages from one client, grouped by message name
// ("ClientType", "NewSession", ...), each name with its entries in order.
class ContainerRequest : public Message {
 public:
  ContainerRequest() = default;
  explicit ContainerRequest(std::map<std::string, std::vector<ContainerEntry>> entries)
      : entries(std::move(entries)) {}
  ~ContainerRequest() override = default;

  std::map<std::string, std::vector<ContainerEntry>> entries;
};

// The replies to a container request, grouped like the request: for each
// message name, the reply messages in the order of the request's entries.
class ContainerResponse : public Message {
 public:
  ContainerResponse() = default;
  ~ContainerResponse() override = default;

  std::map<std::string, std::vector<std::unique_ptr<Message>>> replies;
};

}  // namespace connector::container::v1
