#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "dravnik/dk_root_bd.h"

// Why a diagram description was refused; the message names the place in the
// description ("blocks[1].inputs[0].dataType") and what was wrong there.
class DKDiagramLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds on what a description may hold; the loader's memory stays a small
// multiple of maxInputBytes.
struct DKDiagramLoadLimits {
  std::size_t maxInputBytes = std::size_t{64} << 20;
  // Bytes of one text (a name, a sid) as written between its quotes.
  std::size_t maxTextBytes = std::size_t{1} << 20;
  std::size_t maxDepth = 256;
};

// Builds a diagram from its JSON description (UTF-8) and gives it its
// application manager, as DKDiagramBuilder::finish does. A malformed
// description fails with DKDiagramLoadError and builds nothing. Unknown keys
// are refused, so that a misspelt key does not go unnoticed.
//
// Description:
//   diagram   = { "name": text, "flags"?: uint, "blocks"?: [block...],
//                 "lines"?: [line...], "links"?: [link...] }
//   block     = { "name": text, "type"?: int (0), "sid"?: text,
//                 "inputs"?: count | [attrs...], "outputs"?: count | [attrs...],
//                 "state"?, "enable"?, "trigger"?, "action"?, "reset"?: true | attrs,
//                 "lconn"?: count, "rconn"?: count }
//               A count is 0 to 65536; all counts of a description together
//               give at most 262144 ports.
//               A subsystem is a block of type 131 with, instead of
//               "inputs"/"outputs" (which then add ports without inner blocks):
//                 "inports"?: [text | {"name": text, attrs...}...],
//                 "outports"?: [text | {"name": text, attrs...}...],
//                 "blocks"?, "lines"?, "links"?: its inner graph, as above.
//   line      = { "src": [block name, output index], "dst": [block name, input index] }
//               within one graph.
//   link      = { "block": name of a type-56 block, "to": [target...] }
//   target    = block name | [block name, "in" | "out", index]
//   attrs     = { "dataType"?: int, "unit"?: int, "symDims"?: int,
//                 "dims"?: [int...] | "dynamic", "flags"?: uint,
//                 "busType"?: 0-3, "messageMode"?: 0-3, "complexity"?: int,
//                 "dimsMode"?: int, "samplingMode"?: int }
//               missing keys keep the defaults of dkCompiledPortAttributes;
//               "busType" and "messageMode" are written into "flags".
// Refused before parsing: a description beyond `limits`, one that is not
// UTF-8, and integers outside 64 bits (which the JSON reader would wrap).
std::unique_ptr<DKRootBD> loadDiagramFromJson(const std::string& utf8Description,
                                              const DKDiagramLoadLimits& limits = {});
// The same for a file; an unreadable file is a DKDiagramLoadError too.
std::unique_ptr<DKRootBD> loadDiagramFromFile(const std::string& path,
                                              const DKDiagramLoadLimits& limits = {});
