#pragma once

#include <Poco/Dynamic/Var.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace dk_detail {

// What a JSON text may hold before it reaches the DOM parser. The parser
// reads integers beyond 64 bits modulo 2^64 and copies every text several
// times, so these faults are found on the raw text first.
struct JsonTextBounds {
  std::size_t maxDepth;
  // Bytes between the quotes of one text, escapes counted as written.
  std::size_t maxTextBytes;
};

// The first fault of `json` under `bounds`, or an empty text when there is
// none: nesting deeper than maxDepth, an integer outside the signed 64-bit
// range, or a text longer than maxTextBytes. Malformed JSON is left to the
// parser.
std::string findJsonTextFault(std::string_view json, const JsonTextBounds& bounds);

// Parses `json` into POCO's DOM, refusing an object that holds a key twice
// (the DOM would keep one of them unseen) with Poco::JSON::JSONException.
Poco::Dynamic::Var parseJsonWithUniqueKeys(const std::string& json);

}  // namespace dk_detail
