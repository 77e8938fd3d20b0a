#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 codec of the platform: the text output stream, the tool's
// text conversions and the meta-model's reader and writer each apply their
// own policy for malformed text on top of it.
namespace services::io::utf8 {

// A Unicode scalar value: at most U+10FFFF and no surrogate.
bool isScalarValue(char32_t c);

// Appends the UTF-8 form of `c`, which must be a scalar value.
void append(std::string& out, char32_t c);

// One sequence read at `text[i]` (i < text.size()).
struct Decoded {
  // The scalar value, or -1 when the sequence is malformed (a stray or
  // invalid lead byte, a missing continuation byte, an overlong form, a
  // surrogate, a value above U+10FFFF).
  long value;
  // Bytes the sequence spans; for a malformed one, its lead byte and the
  // continuation bytes that follow it, no more than the lead announces.
  std::size_t length;
};
Decoded decodeAt(std::string_view text, std::size_t i);

}  // namespace services::io::utf8
