/*
 * Carries raw bytes over one loopback connection, with each blocking call driving the session's
 * own I/O context on the calling thread until its operation ends. Both reading calls loop over one
 * deadline-bound read and share a buffer of bytes left behind a marker, which they take before
 * touching the socket. Sending either must finish within the fixed request timeout or reports how
 * much went out in the time given.
 */
#include "connector/stand_in/web_client.h"

#include <stdexcept>
#include <utility>

#include <boost/asio/write.hpp>

#include "client_link.h"

namespace connector::stand_in {

using namespace detail;

struct RawConnection::Session {
  enum class Read { kData, kClosed, kTimedOut };

  // Appends what comes before the deadline to the text.
  Read readSome(std::string& into, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond left rounds down to zero and counts as timed out, without
    // starting a read.
    if (left.count() <= 0) return Read::kTimedOut;
    char chunk[4096];
    bool timedOut = false;
    std::size_t n = 0;
    const beast::error_code error = runTimed(link.io, stream, left, &timedOut, [&](auto done) {
      stream.async_read_some(net::buffer(chunk),
                             [&n, done](beast::error_code e, std::size_t got) mutable {
                               n = got;
                               done(e);
                             });
    });
    // Bytes are kept whatever the outcome; n stays 0 when nothing came. A read cut off by runTimed
    // has also closed the stream, so no later read can succeed.
    into.append(chunk, n);
    if (timedOut) return Read::kTimedOut;
    return error ? Read::kClosed : Read::kData;
  }

  // Declared before the stream, which is built on its io context and must be destroyed first.
  Link link;
  TcpStream stream{link.io};
  std::string pending;  // what came after a marker
};

RawConnection::RawConnection(std::uint16_t port) : session_(std::make_unique<Session>()) {
  session_->link.connect(session_->stream, port);
}

RawConnection::~RawConnection() = default;

void RawConnection::send(const std::string& bytes) {
  const beast::error_code error =
      runTimed(session_->link.io, session_->stream, kRequestTimeout, nullptr,
               [&](auto done) { net::async_write(session_->stream, net::buffer(bytes), done); });
  if (error) throw std::runtime_error("Sending failed: " + error.message());
}

// Cancels the write at the limit where runTimed would close the stream, so the connection can
// still be read afterwards.
std::size_t RawConnection::sendWithin(const std::string& bytes, std::chrono::milliseconds wait) {
  auto& socket = session_->stream.socket();
  net::steady_timer timer(session_->link.io);
  std::size_t sent = 0;
  bool done = false;
  beast::error_code result;
  timer.expires_after(wait);
  timer.async_wait([&](beast::error_code error) {
    beast::error_code ignored;
    // The timer may already have fired when the write completes; done then keeps it from
    // cancelling anything.
    if (!error && !done) socket.cancel(ignored);
  });
  net::async_write(socket, net::buffer(bytes), [&](beast::error_code error, std::size_t n) {
    sent = n;
    result = error;
    done = true;
    timer.cancel();
  });
  // A finished run leaves the context stopped, so without the restart the next run would return at
  // once.
  session_->link.io.restart();
  session_->link.io.run();
  // An aborted write is the expected end of the wait, and sent then holds the part that went out.
  if (result && result != net::error::operation_aborted) {
    throw std::runtime_error("Sending failed: " + result.message());
  }
  return sent;
}

void RawConnection::shutdownSend() {
  beast::error_code ignored;
  session_->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

RawConnection::Answer RawConnection::readUntilClosed(std::chrono::milliseconds wait) {
  Answer answer;
  answer.bytes = std::exchange(session_->pending, {});
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    switch (session_->readSome(answer.bytes, deadline)) {
      case Session::Read::kData:
        break;
      case Session::Read::kClosed:
        answer.closed = true;
        return answer;
      case Session::Read::kTimedOut:
        return answer;
    }
  }
}

std::string RawConnection::readUntil(const std::string& marker, std::chrono::milliseconds wait) {
  std::string got = std::exchange(session_->pending, {});
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const std::size_t at = got.find(marker);
    if (at != std::string::npos) {
      // With marker "--" and "ab--cd" received, at is 2: "cd" goes to pending and "ab--" is
      // returned.
      session_->pending = got.substr(at + marker.size());
      got.resize(at + marker.size());
      return got;
    }
    if (session_->readSome(got, deadline) != Session::Read::kData) return got;
  }
}

}  // namespace connector::stand_in
