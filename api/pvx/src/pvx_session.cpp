/*
 * Builds the login, logout and ping messages, their replies and the provider they are bound to.
 * Logout and Ping hand their id and common texts to SessionRequest, while Login carries no session
 * id and sits directly on PvxBaseRequest. The instantiations at the end emit the messaging
 * templates for the provider and its three requests.
 */
#include "connector/pvx/pvx_session.h"

#include "connector/pvx/pvx_session_service_provider.h"

namespace connector::pvx {

Login::Login(const std::wstring& user, const std::string& loginData, const std::string& commonText1,
             const std::string& commonText2)
    : PvxBaseRequest(commonText1, commonText2), user(user), loginData(loginData) {}
Login::~Login() = default;

Logout::Logout(const std::string& sessionId, const std::string& commonText1,
               const std::string& commonText2)
    : SessionRequest(sessionId, commonText1, commonText2) {}
Logout::~Logout() = default;

Ping::Ping(const std::string& sessionId, const std::string& commonText1,
           const std::string& commonText2)
    : SessionRequest(sessionId, commonText1, commonText2) {}
Ping::~Ping() = default;

LoginResponse::LoginResponse(const std::string& text, uint32_t number)
    : text(text), number(number) {}
LoginResponse::~LoginResponse() = default;

LogoutResponse::LogoutResponse() = default;
LogoutResponse::~LogoutResponse() = default;

PingResponse::PingResponse(const std::string& text) : text(text) {}
PingResponse::~PingResponse() = default;

PvxSession::PvxSession() = default;
// Takes nothing over from `other`, and the assignment below likewise leaves its target as it is. A
// field added to this class would not be copied until both bodies are changed.
PvxSession::PvxSession(const PvxSession& other) {}
PvxSession& PvxSession::operator=(const PvxSession& other) { return *this; }
PvxSession::~PvxSession() = default;

PvxSessionServiceProvider::PvxSessionServiceProvider() = default;
PvxSessionServiceProvider::~PvxSessionServiceProvider() = default;

}  // namespace connector::pvx

// These stand outside connector::pvx because an explicit instantiation must appear in a namespace
// that encloses its template.
template class connector::ServiceMessage<connector::pvx::PvxSessionServiceProvider>;
template class connector::ServiceProviderAPI<connector::pvx::PvxSessionServiceProvider>;
template class connector::MessageAPI<connector::pvx::Login,
                                     connector::pvx::PvxSessionServiceProvider>;
template class connector::MessageAPI<connector::pvx::Logout,
                                     connector::pvx::PvxSessionServiceProvider>;
template class connector::MessageAPI<connector::pvx::Ping,
                                     connector::pvx::PvxSessionServiceProvider>;
