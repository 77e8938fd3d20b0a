#pragma once

#include "connector/common/data_buffer.h"

namespace connector::common {

// Base64 with the standard alphabet (RFC 4648, section 4) and '=' padding.
// The result holds exactly the text, without a terminating NUL.
DataBuffer base64encode(const DataBuffer& data);

// Strict inverse of base64encode. The text must consist of whole quartets of
// the standard alphabet, with '=' only as the last one or two characters;
// white space, line breaks, missing padding and any other character make the
// text malformed. Malformed text yields an empty buffer (without storage); so
// does empty text. Never throws for malformed input; only a failing
// allocation throws ("Out of memory!").
DataBuffer base64decode(const DataBuffer& text);

}  // namespace connector::common
