#include "dravnik/dk_types_text.h"

#include <cstdint>

namespace {

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool isTight(wchar_t c) { return c == L'[' || c == L']' || c == L','; }

// Length of the UTF-8 sequence that starts with `lead`, 0 when `lead` starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string ConvertUStringToStdString(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto cp = static_cast<std::uint32_t>(wc);
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = '?';
    appendUtf8(out, cp);
  }
  return out;
}

std::wstring ConvertStdStringToUString(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = sequenceLength(lead);
    std::uint32_t cp = 0;
    bool ok = len != 0 && i + len <= text.size();
    if (ok) {
      cp = len == 1 ? lead : (lead & (0xFF >> (len + 1)));
      for (std::size_t k = 1; k < len && ok; ++k) {
        auto c = static_cast<unsigned char>(text[i + k]);
        ok = (c & 0xC0) == 0x80;
        cp = (cp << 6) | (c & 0x3F);
      }
      static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!ok) {
      out += L'\uFFFD';
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(cp);
    i += len;
  }
  return out;
}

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
    if (pendingBlank && !out.empty() && !isTight(c) && !isTight(out.back())) out += L' ';
    pendingBlank = false;
    out += c;
  }
  return out;
}
