#pragma once

// The records that session requests and replies carry: a named session with its
// command history and values. Plain values, not synchronised; SessionData owns
// its optional text list and so only moves.

#include <memory>
#include <string>
#include <vector>

#include "connector/session/export.h"

namespace connector::session::v1 {

// One entry of a session's command history.
class TOLLBERRY_EXPORT CommandHistoryItem {
 public:
  CommandHistoryItem(std::wstring&& command, const std::string& data);
  CommandHistoryItem(const CommandHistoryItem& other);
  CommandHistoryItem& operator=(const CommandHistoryItem& other);
  ~CommandHistoryItem();

  std::wstring command;
  std::string data;
};

// A named session as the session store keeps it. Movable only: it owns its
// optional text list.
class TOLLBERRY_EXPORT SessionData {
 public:
  // `name` is copied; the other arguments are moved in.
  explicit SessionData(const std::wstring& name = L"default",
                       std::vector<CommandHistoryItem>&& commandHistory = {},
                       std::wstring&& textValue = {},
                       std::unique_ptr<std::vector<std::wstring>>&& textList = nullptr,
                       std::string&& jsonText = "{}");
  SessionData(SessionData&& other);
  SessionData(const SessionData&) = delete;
  SessionData& operator=(const SessionData&) = delete;
  ~SessionData();

  std::wstring name;
  std::vector<CommandHistoryItem> commandHistory;
  std::wstring textValue;
  std::unique_ptr<std::vector<std::wstring>> textList;  // may be empty
  std::string jsonText;
};

}  // namespace connector::session::v1
