/*
 * Implements construction, copying and destruction of the two session value types. Rvalue
 * arguments are moved into their fields, const ones are copied.
 */
#include "connector/session/v1/session_data.h"

namespace connector::session::v1 {

CommandHistoryItem::CommandHistoryItem(std::wstring&& command, const std::string& data)
    : command(std::move(command)), data(data) {}
// The declared copy operations suppress the implicit moves, so even std::move on an item copies
// both strings.
CommandHistoryItem::CommandHistoryItem(const CommandHistoryItem& other) = default;
CommandHistoryItem& CommandHistoryItem::operator=(const CommandHistoryItem& other) = default;
CommandHistoryItem::~CommandHistoryItem() = default;

SessionData::SessionData(const std::wstring& name, std::vector<CommandHistoryItem>&& commandHistory,
                         std::wstring&& textValue,
                         std::unique_ptr<std::vector<std::wstring>>&& textList,
                         std::string&& jsonText)
    : name(name),
      commandHistory(std::move(commandHistory)),
      textValue(std::move(textValue)),
      textList(std::move(textList)),
      jsonText(std::move(jsonText)) {}

// Moves field by field; `other` is left with a null textList.
SessionData::SessionData(SessionData&& other) = default;
SessionData::~SessionData() = default;

}  // namespace connector::session::v1
