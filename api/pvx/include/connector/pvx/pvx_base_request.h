#pragma once

// The bases with which every cloud-drive request starts; the sender fills their
// texts before delivery. Plain copyable values, not synchronised.

#include <string>

#include "connector/pvx/export.h"

namespace connector::pvx {

// First base of every cloud-drive request (declared before its typed-delivery
// base). The sender fills the texts through the public fields.
class PELLENWICK_EXPORT PvxBaseRequest {
 public:
  explicit PvxBaseRequest(const std::string& commonText1 = "", const std::string& commonText2 = "");
  PvxBaseRequest(const PvxBaseRequest& other);
  PvxBaseRequest& operator=(const PvxBaseRequest& other);
  virtual ~PvxBaseRequest();

  std::string commonText1;
  std::string commonText2;
};

// Request base of everything sent within a logged-in session.
class PELLENWICK_EXPORT SessionRequest : public PvxBaseRequest {
 public:
  explicit SessionRequest(const std::string& sessionId = "", const std::string& commonText1 = "",
                          const std::string& commonText2 = "");
  SessionRequest(const SessionRequest& other);
  SessionRequest& operator=(const SessionRequest& other);
  ~SessionRequest() override;

  std::string sessionId;
};

}  // namespace connector::pvx
