/*
 * Implements the session requests and replies by filling their common base first and then their
 * own fields. Each constructor gives the base a default-built Version, so a change to that default
 * reaches all these messages. Constructors with a message id hand it to the base, and the others
 * use the base constructor without one. Replies move their faults into the Response base and keep
 * only session data or session names themselves.
 */
#include "connector/session/v1/session_messages.h"

#include "connector/session/v1/session_service_provider.h"

namespace connector::session::v1 {

using common::v1::Fault;
using common::v1::Version;

// Inside the parentheses of `name(name)` the parameter is meant, outside them the field. Both
// texts are copied.
NewSession::NewSession(const std::wstring& name, const std::wstring& scope)
    : common::v1::Message(Version()), name(name), scope(scope) {}
// The id goes to the base as given; nothing here checks for an empty or repeated one.
NewSession::NewSession(const std::string& messageId, const std::wstring& name,
                       const std::wstring& scope)
    : common::v1::Message(messageId, Version()), name(name), scope(scope) {}
NewSession::~NewSession() = default;

LoadSession::LoadSession(const std::wstring& name, const std::wstring& scope)
    : common::v1::Message(Version()), name(name), scope(scope) {}
LoadSession::LoadSession(const std::string& messageId, const std::wstring& name,
                         const std::wstring& scope)
    : common::v1::Message(messageId, Version()), name(name), scope(scope) {}
LoadSession::~LoadSession() = default;

DeleteSession::DeleteSession(const std::wstring& name, const std::wstring& scope)
    : common::v1::Message(Version()), name(name), scope(scope) {}
DeleteSession::DeleteSession(const std::string& messageId, const std::wstring& name,
                             const std::wstring& scope)
    : common::v1::Message(messageId, Version()), name(name), scope(scope) {}
DeleteSession::~DeleteSession() = default;

// Carries neither a name nor a session, so the scope is its whole payload.
ListSession::ListSession(const std::wstring& scope)
    : common::v1::Message(Version()), scope(scope) {}
ListSession::ListSession(const std::string& messageId, const std::wstring& scope)
    : common::v1::Message(messageId, Version()), scope(scope) {}
ListSession::~ListSession() = default;

// std::move is needed although the parameter is an rvalue reference: a named parameter is an
// lvalue, and SessionData's copy constructor is deleted, so this would not compile without it.
SaveSession::SaveSession(SessionData&& session, const std::wstring& scope)
    : common::v1::Message(Version()), session(std::move(session)), scope(scope) {}
SaveSession::SaveSession(const std::string& messageId, SessionData&& session,
                         const std::wstring& scope)
    : common::v1::Message(messageId, Version()), session(std::move(session)), scope(scope) {}
SaveSession::~SaveSession() = default;

NewSessionResponse::NewSessionResponse(SessionData&& session)
    : common::v1::Response(Version()), session(std::move(session)) {}
// `session` is not listed, so SessionData's defaults fill it: name L"default", jsonText "{}", no
// history and a null textList. An untouched default session looks the same, so a receiver has to
// look at the faults first.
NewSessionResponse::NewSessionResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
// Stores the session and the faults side by side; neither one clears the other.
NewSessionResponse::NewSessionResponse(const std::string& messageId, SessionData&& session,
                                       std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)), session(std::move(session)) {}
NewSessionResponse::~NewSessionResponse() = default;

LoadSessionResponse::LoadSessionResponse(SessionData&& session)
    : common::v1::Response(Version()), session(std::move(session)) {}
LoadSessionResponse::LoadSessionResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
LoadSessionResponse::LoadSessionResponse(const std::string& messageId, SessionData&& session,
                                         std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)), session(std::move(session)) {}
LoadSessionResponse::~LoadSessionResponse() = default;

ListSessionResponse::ListSessionResponse(std::vector<std::wstring>&& sessions)
    : common::v1::Response(Version()), sessions(std::move(sessions)) {}
// Leaves `sessions` empty, just like a reply that found no sessions. Only the faults tell the two
// apart.
ListSessionResponse::ListSessionResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
ListSessionResponse::ListSessionResponse(const std::string& messageId,
                                         std::vector<std::wstring>&& sessions,
                                         std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)),
      sessions(std::move(sessions)) {}
ListSessionResponse::~ListSessionResponse() = default;

// Passes no faults, which is all that sets this reply apart from a failed one.
DeleteSessionResponse::DeleteSessionResponse() : common::v1::Response(Version()) {}
DeleteSessionResponse::DeleteSessionResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
DeleteSessionResponse::DeleteSessionResponse(const std::string& messageId,
                                             std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)) {}
DeleteSessionResponse::~DeleteSessionResponse() = default;

SaveSessionResponse::SaveSessionResponse() : common::v1::Response(Version()) {}
SaveSessionResponse::SaveSessionResponse(std::vector<Fault>&& faults)
    : common::v1::Response(Version(), std::move(faults)) {}
SaveSessionResponse::SaveSessionResponse(const std::string& messageId, std::vector<Fault>&& faults)
    : common::v1::Response(messageId, Version(), std::move(faults)) {}
SaveSessionResponse::~SaveSessionResponse() = default;

}  // namespace connector::session::v1
