#pragma once

// JSON string text as the connector's stand-ins write it: '"', '\\' and the
// control characters escaped (\b \t \n \f \r, the others as \u00XX in the
// hex digits asked for), every other byte as it is.

#include <string>
#include <string_view>

namespace connector::http::detail {

enum class HexDigits { kLower, kUpper };

// Appends text escaped, without quotes.
void appendJsonEscaped(std::string& out, std::string_view text, HexDigits digits);

}  // namespace connector::http::detail
