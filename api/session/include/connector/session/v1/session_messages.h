#pragma once

// The session store's requests (new, load, save, delete, list) and their
// replies. A request is delivered to SessionServiceProvider's handler for its
// type; replies travel back in the reply future and are never delivered. Owned
// by one std::unique_ptr at a time; not synchronised.

#include <string>
#include <vector>

#include "connector/common/v1/fault.h"
#include "connector/common/v1/message.h"
#include "connector/common/v1/response.h"
#include "connector/message.h"
#include "connector/message_api.h"
#include "connector/session/export.h"
#include "connector/session/v1/session_data.h"

namespace connector::session::v1 {

// An incomplete type is enough as a template argument here. It also avoids an include cycle,
// because the provider's header includes this one.
class TOLLBERRY_EXPORT SessionServiceProvider;

// Requests of the session store. Each has a constructor without a message id,
// whose arguments all have defaults, and one with a leading message id.

class TOLLBERRY_EXPORT NewSession : public MessageAPI<NewSession, SessionServiceProvider>,
                                    public common::v1::Message {
 public:
  explicit NewSession(const std::wstring& name = L"default", const std::wstring& scope = L"");
  // This overload has no defaults, so all three arguments must be given. The id is a narrow string
  // and the other two are wide, so an id can't be mistaken for a name.
  NewSession(const std::string& messageId, const std::wstring& name, const std::wstring& scope);
  ~NewSession() override;

  std::wstring name;
  std::wstring scope;
};

class TOLLBERRY_EXPORT LoadSession : public MessageAPI<LoadSession, SessionServiceProvider>,
                                     public common::v1::Message {
 public:
  explicit LoadSession(const std::wstring& name = L"default", const std::wstring& scope = L"");
  LoadSession(const std::string& messageId, const std::wstring& name, const std::wstring& scope);
  ~LoadSession() override;

  std::wstring name;
  std::wstring scope;
};

class TOLLBERRY_EXPORT DeleteSession : public MessageAPI<DeleteSession, SessionServiceProvider>,
                                       public common::v1::Message {
 public:
  explicit DeleteSession(const std::wstring& name = L"default", const std::wstring& scope = L"");
  DeleteSession(const std::string& messageId, const std::wstring& name, const std::wstring& scope);
  ~DeleteSession() override;

  std::wstring name;
  std::wstring scope;
};

class TOLLBERRY_EXPORT ListSession : public MessageAPI<ListSession, SessionServiceProvider>,
                                     public common::v1::Message {
 public:
  // A single wide text is the scope here, but the name in the requests above: ListSession(L"user")
  // sets the scope to "user", LoadSession(L"user") sets the name to "user".
  explicit ListSession(const std::wstring& scope = L"");
  ListSession(const std::string& messageId, const std::wstring& scope);
  ~ListSession() override;

  std::wstring scope;
};

// Can be neither copied nor moved: SessionData has no copy constructor, and the declared
// destructor keeps the compiler from adding a move constructor. Pass it by pointer, as the
// provider's handlers do.
class TOLLBERRY_EXPORT SaveSession : public MessageAPI<SaveSession, SessionServiceProvider>,
                                     public common::v1::Message {
 public:
  // The session is moved in.
  explicit SaveSession(SessionData&& session = SessionData(), const std::wstring& scope = L"");
  SaveSession(const std::string& messageId, SessionData&& session, const std::wstring& scope);
  ~SaveSession() override;

  SessionData session;
  std::wstring scope;
};

// Replies, one per request. The faults constructor makes a failure reply;
// its fields keep their defaults.

class TOLLBERRY_EXPORT NewSessionResponse : public connector::Message, public common::v1::Response {
 public:
  explicit NewSessionResponse(SessionData&& session = SessionData());
  explicit NewSessionResponse(std::vector<common::v1::Fault>&& faults);
  NewSessionResponse(const std::string& messageId, SessionData&& session,
                     std::vector<common::v1::Fault>&& faults);
  ~NewSessionResponse() override;

  SessionData session;
};

class TOLLBERRY_EXPORT LoadSessionResponse : public connector::Message,
                                             public common::v1::Response {
 public:
  explicit LoadSessionResponse(SessionData&& session = SessionData());
  explicit LoadSessionResponse(std::vector<common::v1::Fault>&& faults);
  // Takes a session and faults together, so a reply can hold both.
  LoadSessionResponse(const std::string& messageId, SessionData&& session,
                      std::vector<common::v1::Fault>&& faults);
  ~LoadSessionResponse() override;

  SessionData session;
};

class TOLLBERRY_EXPORT ListSessionResponse : public connector::Message,
                                             public common::v1::Response {
 public:
  // The two one-argument overloads differ only in the element type of the vector, so a bare {} is
  // ambiguous. Name the vector type to select the faults.
  explicit ListSessionResponse(std::vector<std::wstring>&& sessions = {});
  explicit ListSessionResponse(std::vector<common::v1::Fault>&& faults);
  ListSessionResponse(const std::string& messageId, std::vector<std::wstring>&& sessions,
                      std::vector<common::v1::Fault>&& faults);
  ~ListSessionResponse() override;

  std::vector<std::wstring> sessions;
};

// Has no payload of its own; the outcome is told by the faults alone.
class TOLLBERRY_EXPORT DeleteSessionResponse : public connector::Message,
                                               public common::v1::Response {
 public:
  DeleteSessionResponse();
  explicit DeleteSessionResponse(std::vector<common::v1::Fault>&& faults);
  DeleteSessionResponse(const std::string& messageId, std::vector<common::v1::Fault>&& faults);
  ~DeleteSessionResponse() override;
};

class TOLLBERRY_EXPORT SaveSessionResponse : public connector::Message,
                                             public common::v1::Response {
 public:
  SaveSessionResponse();
  explicit SaveSessionResponse(std::vector<common::v1::Fault>&& faults);
  SaveSessionResponse(const std::string& messageId, std::vector<common::v1::Fault>&& faults);
  ~SaveSessionResponse() override;
};

}  // namespace connector::session::v1
