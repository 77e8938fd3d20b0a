#pragma once

#include <string>

#include "connector/common/v1/version.h"

namespace connector::common::v1 {

// Versioned part of a request: the id the sender gives the message (empty when
// it gives none) and the format version. It is a second base of requests next
// to connector::Message, not a connector::Message itself, so a request has one
// message identity.
class Message {
 public:
  explicit Message(const Version& version = Version());
  Message(const std::string& messageId, const Version& version);
  Message(const Message&);
  Message& operator=(const Message&);
  virtual ~Message();

  std::string messageId;
  Version version;
};

}  // namespace connector::common::v1
