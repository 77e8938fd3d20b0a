#pragma once

#include <string>
#include <string_view>

namespace kf::zero::detail {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view text);
// Throws kf::zero::Exception for malformed input.
std::wstring utf8ToWide(std::string_view text);
// Throws kf::zero::Exception for characters that are no Unicode scalar values.
std::string wideToUtf8(std::wstring_view text);

}  // namespace kf::zero::detail
