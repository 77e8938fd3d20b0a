#pragma once

// The inside of the web server: the I/O context and its threads, the worker
// pool, the acceptor and the table of open connections.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "connector/http/web_server.h"
#include "worker_threads.h"

namespace connector::http {

namespace net = boost::asio;

namespace detail {

// Lets threads outside the I/O context reach a connection (a reply that
// comes, a body subscriber that asks for more) only while the context is
// there: the server closes the gate before the context goes, and every such
// call holds the gate while it posts. Holding it is a count, not a lock, so
// that the replies of all connections do not queue up behind one another;
// runs may nest, and close (never called from inside a run) waits for the
// runs under way.
class Gate {
 public:
  template <typename F>
  void run(F&& f) {
    Inside inside(*this);
    if (open_.load()) f();
  }
  void close() {
    open_.store(false);
    for (int count = inside_.load(); count != 0; count = inside_.load()) inside_.wait(count);
  }

 private:
  struct Inside {
    explicit Inside(Gate& gate) : gate(gate) { gate.inside_.fetch_add(1); }
    ~Inside() {
      if (gate.inside_.fetch_sub(1) == 1 && !gate.open_.load()) gate.inside_.notify_all();
    }
    Gate& gate;
  };

  // Sequentially consistent both: a run that finds the gate open is seen
  // by the close that shuts it.
  std::atomic<bool> open_{true};
  std::atomic<int> inside_{0};
};

// One open connection, HTTP or websocket, as the server's table sees it.
class ConnectionBase {
 public:
  virtual ~ConnectionBase() = default;
  // From any thread: a websocket closes with 1001, anything else is cut.
  virtual void goAway() = 0;
};

}  // namespace detail

class WebServer::Impl {
 public:
  Impl(std::shared_ptr<Connector> connector, std::shared_ptr<HttpRouter> router,
       WebServerSettings settings);
  ~Impl();

  void start();
  bool stop(std::chrono::milliseconds grace);
  std::size_t active() const;

  // The connection table: a connection is held here from its start to its
  // end, also while no I/O of its own is pending (its request is with a
  // provider). One added once stop has begun is cut at once.
  void add(std::shared_ptr<detail::ConnectionBase> connection);
  void remove(detail::ConnectionBase* connection);

  const std::shared_ptr<Connector> connector_;
  const std::shared_ptr<HttpRouter> router_;
  const WebServerSettings settings_;
  const std::shared_ptr<detail::Gate> gate_ = std::make_shared<detail::Gate>();
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint16_t> port_{0};
  detail::WorkerThreads workers_;
  std::optional<net::ssl::context> tls_;

 private:
  void accept();
  void onAccept(boost::system::error_code error, net::ip::tcp::socket socket,
                net::io_context& context);
  void refuse(net::ip::tcp::socket socket);
  void cutAll();
  // Until deadline: whether the acceptor is closed and every connection gone.
  bool awaitEnd(std::chrono::steady_clock::time_point deadline);

  // Guards connections_, started_ and acceptorClosed_; stopping_ is set
  // under it.
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // the table emptied, or the acceptor closed
  std::unordered_map<detail::ConnectionBase*, std::shared_ptr<detail::ConnectionBase>> connections_;
  bool started_ = false;
  // No accept is under way, nor will one start: no connection comes from
  // the acceptor any more.
  bool acceptorClosed_ = false;

  // The I/O context a new connection is served on, in turn.
  net::io_context& nextContext();

  // Declared last, so that they go first: the connections their handlers
  // hold use what is above. One context per I/O thread, so that each
  // connection's handlers run on the thread that waited for its socket.
  std::vector<std::unique_ptr<net::io_context>> contexts_;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> work_;
  std::atomic<std::size_t> next_{0};
  std::optional<net::ip::tcp::acceptor> acceptor_;
  std::optional<net::steady_timer> retry_;
  std::vector<std::thread> ioThreads_;
};

}  // namespace connector::http
