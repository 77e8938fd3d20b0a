#pragma once

// The JSON of the container HTTP stage, read and written by hand:
//   request  {"messages":{"<name>":[{"content":"...","properties":{"k":"v"}}, ...]}}
//   reply    {"replies":{"<name>":["<text>", ...]}}
// Both sides follow RFC 8259. Members of no meaning here are skipped; of two
// members with one name the later counts. A content or property value may be
// text, a number or true/false (numbers and truth values keep their literal
// text); an absent content is empty, properties that are not an object are
// ignored. Text that is not UTF-8 (RFC 3629), in raw bytes or through \u
// escapes, is refused wherever it stands. Text is written with '"', '\\'
// and the control characters escaped (\b \t \n \f \r, others as \u00XX),
// everything else byte for byte.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "connector/container/v1/container_request.h"

namespace connector::stand_in::detail {

// A container request body that is not the expected JSON.
class UnreadableRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request of more messages than the stage takes.
class TooManyMessages : public UnreadableRequest {
 public:
  using UnreadableRequest::UnreadableRequest;
};

// Throws UnreadableRequest, saying what is wrong, for anything but the
// request above. Nesting deeper than 256 levels is refused as well, and with
// TooManyMessages more than maxMessages entries in all the lists read (one
// that a later member of its name replaces counts too). Each list is counted
// before it is read, so that the count is refused before anything is built
// and the entries are read into storage of their number.
std::unique_ptr<container::v1::ContainerRequest> parseContainerJson(std::string_view text,
                                                                    std::size_t maxMessages);

// Each reply's text: the text of a TextMessage, "?" for any other reply.
std::string repliesJson(const container::v1::ContainerResponse& response);

}  // namespace connector::stand_in::detail
