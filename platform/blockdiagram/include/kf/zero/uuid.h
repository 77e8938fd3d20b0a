#pragma once

#include <boost/uuid/uuid.hpp>

namespace kf::zero {

// Identity of an element or model as stored with it. The application gives
// every element the nil uuid; the JSON reader can hand out fresh ones.
using Uuid = boost::uuids::uuid;

inline Uuid nilUuid() { return Uuid{}; }

}  // namespace kf::zero
