/*
 * Builds the part that pvx requests have in common: two texts, and for session requests a session
 * id on top of them. Each constructor copies its arguments, so the caller's strings stay as they
 * were.
 */
#include "connector/pvx/pvx_base_request.h"

namespace connector::pvx {

PvxBaseRequest::PvxBaseRequest(const std::string& commonText1, const std::string& commonText2)
    : commonText1(commonText1), commonText2(commonText2) {}
PvxBaseRequest::PvxBaseRequest(const PvxBaseRequest& other) = default;
PvxBaseRequest& PvxBaseRequest::operator=(const PvxBaseRequest& other) = default;
PvxBaseRequest::~PvxBaseRequest() = default;

// The id is the first argument, but the base with its common texts is initialized before it.
SessionRequest::SessionRequest(const std::string& sessionId, const std::string& commonText1,
                               const std::string& commonText2)
    : PvxBaseRequest(commonText1, commonText2), sessionId(sessionId) {}
SessionRequest::SessionRequest(const SessionRequest& other) = default;
SessionRequest& SessionRequest::operator=(const SessionRequest& other) = default;
SessionRequest::~SessionRequest() = default;

}  // namespace connector::pvx
