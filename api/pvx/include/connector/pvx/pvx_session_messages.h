#pragma once

// The cloud-drive session requests (login, logout, ping) and their replies. A
// request is delivered to PvxSessionServiceProvider's handler for its type;
// replies travel back in the reply future and are never delivered. Owned by one
// std::unique_ptr at a time; not synchronised.

#include <cstdint>
#include <string>

#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/pvx/export.h"
#include "connector/pvx/pvx_base_request.h"

namespace connector::pvx {

// A forward declaration is enough for a template argument, and the provider's header includes this
// one, so including it here would make a cycle.
class PELLENWICK_EXPORT PvxSessionServiceProvider;

// Derives from PvxBaseRequest directly, so unlike Logout and Ping it has no sessionId.
class PELLENWICK_EXPORT Login : public PvxBaseRequest,
                                public MessageAPI<Login, PvxSessionServiceProvider> {
 public:
  explicit Login(const std::wstring& user = L"", const std::string& loginData = "",
                 const std::string& commonText1 = "", const std::string& commonText2 = "");
  ~Login() override;

  std::wstring user;
  std::string loginData;
};

class PELLENWICK_EXPORT Logout : public SessionRequest,
                                 public MessageAPI<Logout, PvxSessionServiceProvider> {
 public:
  explicit Logout(const std::string& sessionId = "", const std::string& commonText1 = "",
                  const std::string& commonText2 = "");
  ~Logout() override;
};

class PELLENWICK_EXPORT Ping : public SessionRequest,
                               public MessageAPI<Ping, PvxSessionServiceProvider> {
 public:
  explicit Ping(const std::string& sessionId = "", const std::string& commonText1 = "",
                const std::string& commonText2 = "");
  ~Ping() override;
};

class PELLENWICK_EXPORT LoginResponse : public connector::Message {
 public:
  // Without arguments, number is passed as 1, not 0.
  explicit LoginResponse(const std::string& text = "", uint32_t number = 1);
  ~LoginResponse() override;

  std::string text;
  uint32_t number;
};

class PELLENWICK_EXPORT LogoutResponse : public connector::Message {
 public:
  LogoutResponse();
  ~LogoutResponse() override;
};

class PELLENWICK_EXPORT PingResponse : public connector::Message {
 public:
  explicit PingResponse(const std::string& text = "");
  ~PingResponse() override;

  std::string text;
};

}  // namespace connector::pvx
