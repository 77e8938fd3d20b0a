#pragma once

#include <string>
#include <vector>

// Text helpers of the tool. The tool's tables keep narrow text in the local
// code page, which on this platform is UTF-8; names and expressions reach the
// rest of the tool as wide text.

// Wide to narrow. A code point that UTF-8 cannot carry (a lone surrogate or a
// value above U+10FFFF) becomes '?', so that conversion never fails.
std::string ConvertUStringToStdString(const std::wstring& text);
// Narrow to wide. Bytes that are no valid UTF-8 sequence become U+FFFD each.
std::wstring ConvertStdStringToUString(const std::string& text);

// The pieces between the delimiters, in order, blanks kept. An empty text has
// no pieces; "a,,b" has three, the middle one empty.
std::vector<std::wstring> delimited_ustring_to_vector(const std::wstring& text,
                                                      wchar_t delimiter = L',');

// Collapses every run of blanks (space, tab) to one space, drops blanks at
// either end and next to '[', ']' and ',', so that "[ A,  B ]" reads "[A,B]".
std::wstring dksvRemoveExtraSpacesUString(const std::wstring& text);
