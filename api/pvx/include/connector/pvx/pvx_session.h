#pragma once

// PvxSession, the interface of a session with the cloud drive: login, logout
// and ping, and the properties its requests carry. The calls answer through
// futures; the properties are the implementation's to keep and guard.

#include <memory>
#include <string>

#include "connector/future.h"
#include "connector/pvx/export.h"
#include "connector/pvx/pvx_session_messages.h"

namespace connector::pvx {

// A session with the cloud drive and the properties its requests carry.
class PELLENWICK_EXPORT PvxSession {
 public:
  // Copying copies nothing: the interface has no state.
  PvxSession(const PvxSession& other);
  PvxSession& operator=(const PvxSession& other);
  virtual ~PvxSession();

  // Login has no session id field, whereas Logout and Ping derive from SessionRequest and carry
  // one.
  virtual Future<std::unique_ptr<LoginResponse>> login(std::unique_ptr<Login>&& request) = 0;
  virtual Future<std::unique_ptr<LogoutResponse>> logout(std::unique_ptr<Logout>&& request) = 0;
  virtual Future<std::unique_ptr<PingResponse>> ping(std::unique_ptr<Ping>&& request) = 0;

  virtual void setSessionId(const std::string& sessionId) = 0;
  virtual std::string getSessionId() = 0;
  virtual void setUser(const std::wstring& user) = 0;
  virtual std::wstring getUser() = 0;
  virtual void setClientString(const std::string& clientString) = 0;
  virtual std::string getClientString() = 0;
  virtual void setClientType(const std::string& clientType) = 0;
  virtual std::string getClientType() = 0;
  virtual void setLocale(const std::string& locale) = 0;
  virtual std::string getLocale() = 0;

  virtual std::shared_ptr<PvxSession> getPtr() = 0;

 protected:
  PvxSession();
};

}  // namespace connector::pvx
