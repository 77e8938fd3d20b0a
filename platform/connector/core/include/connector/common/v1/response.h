#pragma once

#include <string>
#include <vector>

#include "connector/common/v1/fault.h"
#include "connector/common/v1/message.h"

namespace connector::common::v1 {

// Versioned part of a reply: the versioned message part plus the faults of a
// failed request (empty on success).
class Response : public Message {
 public:
  explicit Response(const Version& version = Version());
  Response(const Version& version, std::vector<Fault>&& faults);
  Response(const std::string& messageId, const Version& version, std::vector<Fault>&& faults);
  Response(const Response&);
  Response& operator=(const Response&);
  ~Response() override;

  bool succeeded() const { return faults.empty(); }

  std::vector<Fault> faults;
};

}  // namespace connector::common::v1
