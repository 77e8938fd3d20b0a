/*
 * Converts text between wide strings and UTF-8, splits it at a delimiter and removes needless
 * blanks. The functions share no state, and both conversions replace what they cannot convert
 * instead of failing.
 */
#include "dravnik/dk_types_text.h"

#include <cstdint>

#include "services/io/utf8_codec.h"

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool isTight(wchar_t c) { return c == L'[' || c == L']' || c == L','; }

}  // namespace

// A character that has no UTF-8 form goes out as '?'.
std::string ConvertUStringToStdString(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    services::io::utf8::append(out, services::io::utf8::isScalarValue(c) ? c : U'?');
  }
  return out;
}

// Each byte that starts no well-formed sequence becomes one replacement
// character, and reading goes on with the next byte.
std::wstring ConvertStdStringToUString(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const services::io::utf8::Decoded d = services::io::utf8::decodeAt(text, i);
    if (d.value < 0) {
      out += L'\uFFFD';
      ++i;
    } else {
      out += static_cast<wchar_t>(d.value);
      i += d.length;
    }
  }
  return out;
}

// Empty text gives no pieces, but empty pieces between or after delimiters are kept: "a,,b," gives
// "a", "", "b" and "".
std::vector<std::wstring> delimited_ustring_to_vector(const std::wstring& text, wchar_t delimiter) {
  std::vector<std::wstring> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::wstring::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::wstring dksvRemoveExtraSpacesUString(const std::wstring& text) {
  std::wstring out;
  bool pendingBlank = false;
  for (wchar_t c : text) {
    if (isBlank(c)) {
      pendingBlank = true;
      continue;
    }
    // A run of blanks becomes one space, and only between two characters that are not tight. So "a
    // [ b , c ]" becomes "a[b,c]". Leading blanks find out empty, and trailing ones are never
    // written.
    if (pendingBlank && !out.empty() && !isTight(c) && !isTight(out.back())) out += L' ';
    pendingBlank = false;
    out += c;
  }
  return out;
}
