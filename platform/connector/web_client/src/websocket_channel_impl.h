#pragma once

// The websocket client's connection over one kind of stream, included by the
// units that make that kind. Its operations are defined apart, in
// websocket_channel_ops.h, so that they can be instantiated in units of
// their own: over TLS, all of them in one unit weigh too much for one
// compiler.

#include <string>

#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "websocket_channel.h"

namespace connector::stand_in::detail {

template <typename Stream>
class WebSocketChannelOf : public WebSocketChannel {
 public:
  template <typename... Args>
  explicit WebSocketChannelOf(Link& link, Args&&... args)
      : link_(link), ws_(link.io, std::forward<Args>(args)...) {}

  beast::websocket::stream<Stream>& stream() { return ws_; }

  beast::error_code upgrade(const std::string& host, const std::string& path,
                            const std::string& cookieHeader, unsigned& status) override;
  beast::error_code sendText(const std::string& payload) override;
  beast::error_code receive(beast::flat_buffer& into, std::chrono::milliseconds limit,
                            bool* timedOut) override;
  void close(std::chrono::milliseconds limit) override;
  int closeStatus() const override;
  std::string closeReason() const override;

 private:
  template <typename F>
  beast::error_code run(std::chrono::milliseconds limit, bool* timedOut, F&& start) {
    return runTimed(link_.io, beast::get_lowest_layer(ws_), limit, timedOut,
                    std::forward<F>(start));
  }

  Link& link_;
  beast::websocket::stream<Stream> ws_;
};

}  // namespace connector::stand_in::detail
