#pragma once

// The websocket client over TLS, instantiated in three units.

#include <boost/beast/websocket/ssl.hpp>

#include "websocket_channel_impl.h"

namespace connector::stand_in::detail {

using TlsWebSocketChannel = WebSocketChannelOf<TlsStream>;

}  // namespace connector::stand_in::detail
