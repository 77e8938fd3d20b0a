#pragma once

// Stand-ins for the outside hops of the mobile clients' routes, so that the
// pairing-key providers can be driven end to end in one process: pass-through
// HTTP and container stages, the container HTTP bridge, an echo service and
// an echo websocket. The bridge (once it has to wait) and the request bodies
// work on the threads of a WorkerPool, as the outside web server and container
// layer would.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connector/container/v1/container_service_provider.h"
#include "connector/http/http_request.h"
#include "connector/http/http_service_provider.h"
#include "connector/message.h"
#include "connector/service_provider.h"

namespace connector::stand_in {

// Threads running posted tasks in order of posting: as many as asked for, and
// one more whenever a task is posted while no thread is idle, so that tasks
// that block waiting for later tasks cannot starve them. The destructor
// finishes the queued tasks, then joins. The last owner may let the
// pool go from inside one of its own tasks (a body or a provider released on a
// pool thread): that thread is then left to finish on its own instead of
// joining itself, which is why the queue lives in a state the threads share.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::size_t idle = 0;  // threads waiting for a task
  };
  // Called with the queue's mutex held, which also guards threads_.
  void startThread();
  static void run(const std::shared_ptr<Queue>& queue);

  std::shared_ptr<Queue> queue_;
  std::vector<std::thread> threads_;
};

// A body that a pool thread sends in chunks of chunkSize bytes once the
// subscriber asks for it, then completes.
http::BodyPublisher makeStreamedBody(std::shared_ptr<WorkerPool> pool, std::string text,
                                     std::size_t chunkSize);

// Passes HTTP requests on unchanged (localhost filter, nonce check, session).
class HttpPassThroughProvider : public http::HttpServiceProvider {
 public:
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<http::HttpRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;
};

// Passes container requests on; with a name, drops the entries of that name
// first (the client-type stage consumes "ClientType").
class ContainerPassThroughProvider : public container::v1::ContainerServiceProvider {
 public:
  explicit ContainerPassThroughProvider(std::string consumedName = {});

  using ContainerServiceProvider::handle;
  Future<std::unique_ptr<Message>> handle(
      std::unique_ptr<container::v1::ContainerRequest>&& request, Address&& address,
      std::shared_ptr<Context>&& context) override;

 private:
  std::string consumedName_;
};

// The client-type stage: consumes the "ClientType" entries.
class ClientTypeStage : public ContainerPassThroughProvider {
 public:
  ClientTypeStage() : ContainerPassThroughProvider("ClientType") {}
};

// A service message or reply carrying one text.
class TextMessage : public Message {
 public:
  explicit TextMessage(std::string text = {}) : text(std::move(text)) {}
  std::string text;
};

// What one request may ask of the container HTTP stage.
struct ContainerStageSettings {
  // Messages (entries of every name together) beyond which a request is
  // answered 400 "Too many container messages." before any is read.
  std::size_t maxMessagesPerRequest = 100000;
};

// The container HTTP stage. It reads the JSON body of a "post"
//   {"messages":{"<name>":[{"content":"...","properties":{"k":"v"}}, ...]}}
// into a ContainerRequest, passes it on and answers 200 with
//   {"replies":{"<name>":["<text of each TextMessage reply>", ...]}}
// A failed container reply fails the HTTP reply with the same exception;
// unreadable JSON gets 400 "Unreadable container request.", too many
// messages 400 "Too many container messages.", and neither reaches the next
// hop. Any other method gets 405 "Method not allowed." with "Allow: POST",
// its body unread. handle never waits: a body that is whole already and a
// chain that answers at once are dealt with on the caller's thread, whatever
// waits goes on on a pool thread (never on the thread that ended the wait).
class ContainerHttpProvider : public http::HttpServiceProvider {
 public:
  explicit ContainerHttpProvider(std::shared_ptr<WorkerPool> pool,
                                 ContainerStageSettings settings = {});
  // On a pool of four threads shared by every provider built so, which lives
  // until the process ends.
  ContainerHttpProvider();
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<http::HttpRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;

 private:
  std::shared_ptr<WorkerPool> pool_;
  ContainerStageSettings settings_;
};

// Answers a TextMessage with TextMessage("echo: " + text).
class EchoServiceProvider : public ServiceProvider {
 public:
  Future<std::unique_ptr<Message>> deliver(std::unique_ptr<Message>&& message, Address&& address,
                                           std::shared_ptr<Context>&& context) override;
};

// Answers every request with a websocket that sends back each incoming frame
// as "echo: " + payload.
class EchoWebSocketProvider : public http::HttpServiceProvider {
 public:
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<http::HttpRequest>&& request,
                                          Address&& address,
                                          std::shared_ptr<Context>&& context) override;
};

// Reads a whole body (blocking).
std::string readWholeBody(http::BodyPublisher body);

}  // namespace connector::stand_in
