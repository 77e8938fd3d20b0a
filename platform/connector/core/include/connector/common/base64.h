#pragma once

#include <cstddef>
#include <cstdint>

#include "connector/common/data_buffer.h"

namespace connector::common {

// Base64 with the standard alphabet (RFC 4648, section 4) and '=' padding.
// The result holds exactly the text, without a terminating NUL.
DataBuffer base64encode(const DataBuffer& data);

// Inverse of base64encode. The text must consist of whole quartets of the
// standard alphabet, with '=' only as the last one or two characters; white
// space, line breaks, missing padding and any other character make the text
// malformed. The unused low bits of the last character before '=' are not
// checked (base64encode leaves them 0), so two texts may decode to the same
// bytes. Malformed text yields an empty buffer (without storage); so does
// empty text. Never throws for malformed input; only a failing allocation
// throws ("Out of memory!").
DataBuffer base64decode(const DataBuffer& text);

// The same codec on caller-owned memory, for callers that build a larger
// text or payload piece by piece without an intermediate buffer.

// Characters in the Base64 text of n bytes.
std::size_t base64encodedSize(std::size_t n);

// Bytes that [text, text + n) decodes to if it is well-formed: three per
// whole quartet, less one for each of up to two closing '='. For any text,
// base64decodeInto writes no more than this.
std::size_t base64decodedSize(const std::uint8_t* text, std::size_t n);

// Writes the text of [in, in + n) to out, which must hold
// base64encodedSize(n) bytes; returns that size. Encoding a sequence of
// pieces whose sizes, all but the last, are multiples of 3 gives the text of
// the whole.
std::size_t base64encodeInto(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

// Decodes [in, in + n) as strictly as base64decode into out, which must hold
// base64decodedSize(in, n) bytes; nothing beyond is written. Returns the
// number of bytes written, or -1 for malformed text (out then holds
// unspecified bytes); empty text gives 0. Never reads outside [in, in + n)
// and never throws.
std::ptrdiff_t base64decodeInto(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

}  // namespace connector::common
