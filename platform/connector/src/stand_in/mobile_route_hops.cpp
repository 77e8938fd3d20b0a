#include "connector/stand_in/mobile_route_hops.h"

#include <atomic>
#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "connector/context_handle.h"
#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "connector/reactive_streams/reactive_streams.h"

namespace connector::stand_in {
namespace {

using common::DataBuffer;
using container::v1::ContainerEntry;
using container::v1::ContainerRequest;
using container::v1::ContainerResponse;
using http::HttpRequest;
using http::HttpResponse;
using http::WebSocketFrame;
namespace json = Poco::JSON;

// A container request body that is not the expected JSON.
class UnreadableRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hands back a pointer-like value unchanged when it is set, so that calls can be nested and each
// level is checked before it is dereferenced.
template <typename T>
T required(T value, const char* what) {
  if (!value) throw UnreadableRequest(what);
  return value;
}

// Publishes one text in chunks to a single subscriber. The first non-zero request starts the send
// of the whole text, and later requests change nothing. The mutex guards the subscriber and both
// flags, because request and cancel may come from other threads than the sending one.
class StreamedBody : public reactive_streams::PublisherAPI<DataBuffer>,
                     public std::enable_shared_from_this<StreamedBody> {
 public:
  // A chunk size of 0 becomes 1, since send() advances by it and would otherwise never reach the
  // end.
  StreamedBody(std::shared_ptr<WorkerPool> pool, std::string text, std::size_t chunkSize)
      : pool_(std::move(pool)), text_(std::move(text)), chunkSize_(chunkSize ? chunkSize : 1) {}

  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> subscriber) override {
    auto subscription = std::make_shared<Subscription>();
    subscription->body = shared_from_this();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (subscriber_) throw std::invalid_argument("Only one subscription allowed.");
      subscriber_ = subscriber;
      subscription_ = subscription;
    }
    // Called after the lock is released: a subscriber may call request() or cancel() from within
    // onSubscribe, and both take the same non-recursive mutex.
    subscriber->onSubscribe(subscription);
  }

 private:
  struct Subscription : reactive_streams::Subscription {
    void request(std::uint64_t n) override {
      if (n == 0) return;
      if (auto b = body.lock()) b->start();
    }
    void cancel() override {
      if (auto b = body.lock()) b->stop();
    }
    // Weak because the body owns the subscription; a shared pointer back would keep both alive for
    // good. Once the body is gone, request and cancel do nothing.
    std::weak_ptr<StreamedBody> body;
  };

  void start() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (started_) return;
      started_ = true;
    }
    // The task holds a shared pointer to the body, so the text stays valid even if everyone else
    // lets go during the send.
    pool_->post([self = shared_from_this()] { self->send(); });
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }

  // "abcdefg" with chunk size 3 goes out as "abc", "def" and "g", then onComplete; an empty text
  // goes straight to onComplete. The subscriber is looked up anew before each call, so a cancel
  // takes effect at the next chunk, and callbacks run without the lock held.
  void send() {
    for (std::size_t at = 0; at < text_.size(); at += chunkSize_) {
      auto subscriber = current();
      if (!subscriber) return;
      subscriber->onNext(DataBuffer(text_.substr(at, chunkSize_)));
    }
    if (auto subscriber = current()) subscriber->onComplete();
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases the subscriber, so a body that outlives its send does not keep it alive.
    subscriber_.reset();
  }

  std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_ ? nullptr : subscriber_;
  }

  std::shared_ptr<WorkerPool> pool_;
  const std::string text_;
  const std::size_t chunkSize_;
  std::mutex mutex_;
  std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> subscriber_;
  std::shared_ptr<Subscription> subscription_;
  bool started_ = false;
  bool cancelled_ = false;
};

// {"messages": {name: [{"content": text, "properties": {key: value}}]}};
// UnreadableRequest for anything else.
std::unique_ptr<ContainerRequest> parseContainerJson(const std::string& text) {
  Poco::Dynamic::Var root;
  try {
    root = json::Parser().parse(text);
  } catch (const Poco::Exception& e) {
    throw UnreadableRequest(e.displayText());
  }
  // Valid JSON may still be a list or a plain value, so the type is tested before extracting. "[]"
  // is then rejected as "no object" and "{}" as "no messages".
  json::Object::Ptr tree =
      root.type() == typeid(json::Object::Ptr) ? root.extract<json::Object::Ptr>() : nullptr;
  json::Object::Ptr messages =
      required(required(tree, "no object")->getObject("messages"), "no messages");
  auto request = std::make_unique<ContainerRequest>();
  for (const auto& [name, listValue] : *messages) {
    json::Array::Ptr list = required(messages->getArray(name), "messages not in a list");
    // The name is entered before its items are read, so an empty list still yields the name, with
    // no entries.
    auto& entries = request->entries[name];
    for (std::size_t i = 0; i < list->size(); ++i) {
      json::Object::Ptr item =
          required(list->getObject(static_cast<unsigned>(i)), "message not an object");
      ContainerEntry entry;
      // Content and properties are optional: without them the entry gets an empty text and no
      // properties.
      entry.content = item->optValue<std::string>("content", "");
      if (json::Object::Ptr properties = item->getObject("properties")) {
        // Property values of other JSON types are kept as text, so the number 5 becomes "5".
        for (const auto& [key, value] : *properties)
          entry.properties.emplace(key, value.toString());
      }
      entries.push_back(std::move(entry));
    }
  }
  return request;
}

std::string repliesJson(const ContainerResponse& response) {
  json::Object::Ptr replies = new json::Object;
  for (const auto& [name, messages] : response.replies) {
    json::Array::Ptr list = new json::Array;
    for (const auto& message : messages) {
      // A reply that is no TextMessage is written as "?" rather than left out, so positions in the
      // list still match the replies: {"replies":{"a":["x","?"]}}.
      auto* text = dynamic_cast<const TextMessage*>(message.get());
      list->add(text ? text->text : std::string("?"));
    }
    replies->set(name, list);
  }
  json::Object tree;
  tree.set("replies", replies);
  std::ostringstream out;
  tree.stringify(out);
  return out.str();
}

// What a future brought, carried to where the work goes on.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;

  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

// Hands the outcome of future to next: at once, on this thread, when the
// future is resolved already; otherwise as a task on the pool, so that
// neither this thread waits nor the thread that resolves the future later
// (an I/O thread of the web server, say) runs what follows.
template <typename T, typename F>
void whenReady(Future<T>&& future, const std::shared_ptr<WorkerPool>& pool, F next) {
  struct Caller {
    const std::thread::id thread = std::this_thread::get_id();
    std::atomic<bool> returned{false};
  };
  auto caller = std::make_shared<Caller>();
  future.then([caller, pool, next = std::move(next)](Future<T>& ready) mutable {
    auto outcome = std::make_shared<Outcome<T>>();
    try {
      outcome->value.emplace(ready.get());
    } catch (...) {
      outcome->error = std::current_exception();
    }
    if (std::this_thread::get_id() == caller->thread && !caller->returned.load()) {
      next(*outcome);
    } else {
      pool->post([outcome, next = std::move(next)]() mutable { next(*outcome); });
    }
    return true;
  });
  caller->returned.store(true);
}

// Fails the reply with a fresh copy of the exception being handled: the
// caught one is also owned by states of this thread, whose release the
// reader's thread does not synchronise with.
void failWithCurrent(Promise<std::unique_ptr<Message>>& promise) {
  try {
    throw;
  } catch (const std::runtime_error& e) {
    promise.setException(std::make_exception_ptr(std::runtime_error(std::string(e.what()))));
  } catch (const std::invalid_argument& e) {
    promise.setException(std::make_exception_ptr(std::invalid_argument(std::string(e.what()))));
  } catch (...) {
    promise.setException(std::current_exception());
  }
}

// One request through the container HTTP stage: the whole body, the
// container chain, the JSON reply. Each step goes on where whenReady lets
// it, so that a body that is whole already and a chain that answers at once
// cost no turn on another thread.
class BridgeExchange : public std::enable_shared_from_this<BridgeExchange> {
 public:
  BridgeExchange(std::shared_ptr<WorkerPool> pool, std::unique_ptr<HttpRequest> request,
                 Address address, std::shared_ptr<Context> context)
      : pool_(std::move(pool)),
        request_(std::move(request)),
        body_(std::move(request_->body)),
        address_(std::move(address)),
        context_(std::move(context)) {}

  void start() {
    try {
      whenReady(reactive_streams::reduceBody(body_), pool_,
                [self = shared_from_this()](Outcome<DataBuffer>& body) { self->onBody(body); });
    } catch (...) {
      failWithCurrent(promise);
    }
  }

  Promise<std::unique_ptr<Message>> promise;

 private:
  void onBody(Outcome<DataBuffer>& body) {
    // Held while it was read, as its publisher may rely on.
    body_.reset();
    try {
      std::unique_ptr<ContainerRequest> container;
      try {
        container = parseContainerJson(body.take().toString());
      } catch (const UnreadableRequest&) {
        promise.setValue(http::makeHttpResponse(400, "Unreadable container request."));
        return;
      }
      whenReady(context_->handle<ContainerRequest>(std::move(container), std::move(address_)),
                pool_, [self = shared_from_this()](Outcome<std::unique_ptr<Message>>& reply) {
                  self->onReply(reply);
                });
    } catch (...) {
      failWithCurrent(promise);
    }
  }

  void onReply(Outcome<std::unique_ptr<Message>>& outcome) {
    try {
      std::unique_ptr<Message> reply = outcome.take();
      auto* response = dynamic_cast<ContainerResponse*>(reply.get());
      if (!response) throw std::runtime_error("Container reply expected.");
      promise.setValue(http::makeHttpResponse(200, repliesJson(*response)));
    } catch (...) {
      failWithCurrent(promise);
    }
  }

  const std::shared_ptr<WorkerPool> pool_;
  const std::unique_ptr<HttpRequest> request_;
  http::BodyPublisher body_;
  Address address_;
  const std::shared_ptr<Context> context_;
};

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  // startThread() changes threads_, which this mutex guards; the new threads wait for it until the
  // constructor is done.
  std::lock_guard<std::mutex> lock(queue_->mutex);
  for (std::size_t i = 0; i < threads; ++i) startThread();
}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->stopping = true;
    // The threads are taken out under the lock but joined outside it, because the workers need the
    // mutex to see the stop and to finish the queued tasks.
    threads.swap(threads_);
  }
  queue_->wake.notify_all();
  for (auto& t : threads) {
    // A task may drop the last reference to the pool, which runs this destructor on a pool thread.
    // A thread cannot join itself, so it is detached and goes on with its own reference to the
    // queue.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
    // Every thread may be blocked in a task that waits for this one (a
    // provider reading a body that a later task sends): a task that finds
    // no idle thread gets a thread of its own, which then stays in the pool.
    if (!queue_->stopping && queue_->tasks.size() > queue_->idle) startThread();
  }
  queue_->wake.notify_one();
}

// Call with the queue's mutex held. The thread captures the queue and not the pool, which it may
// outlive.
void WorkerPool::startThread() {
  threads_.emplace_back([queue = queue_] { run(queue); });
}

void WorkerPool::run(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      // A woken thread counts as idle until it holds the lock again, and its task is still queued
      // until then, so post() compares like with like. With four blocked threads and one new task,
      // 1 > 0 starts a fifth.
      ++queue->idle;
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
      --queue->idle;
      // Stopping alone does not end the thread: tasks already queued are run first.
      if (queue->tasks.empty()) return;
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    // Run without the lock, so the task may itself call post(). An exception leaving it would end
    // the process.
    task();
  }
}

http::BodyPublisher makeStreamedBody(std::shared_ptr<WorkerPool> pool, std::string text,
                                     std::size_t chunkSize) {
  return std::make_shared<StreamedBody>(std::move(pool), std::move(text), chunkSize);
}

// Blocks until the body completes; on a pool thread, a body sent by the same pool needs a second
// thread to make progress.
std::string readWholeBody(http::BodyPublisher body) {
  return reactive_streams::reduceBody(std::move(body)).get().toString();
}

Future<std::unique_ptr<Message>> HttpPassThroughProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  return context->handle<HttpRequest>(std::move(request), std::move(address));
}

ContainerPassThroughProvider::ContainerPassThroughProvider(std::string consumedName)
    : consumedName_(std::move(consumedName)) {}

Future<std::unique_ptr<Message>> ContainerPassThroughProvider::handle(
    std::unique_ptr<ContainerRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  // Takes out the messages meant for this hop, so the next one sees only the rest; an empty name
  // removes nothing.
  if (!consumedName_.empty()) request->entries.erase(consumedName_);
  return context->handle<ContainerRequest>(std::move(request), std::move(address));
}

ContainerHttpProvider::ContainerHttpProvider(std::shared_ptr<WorkerPool> pool)
    : pool_(std::move(pool)) {}

ContainerHttpProvider::ContainerHttpProvider()
    : pool_([] {
        // Built on first use and shared by every provider made without a pool of its own.
        static const std::shared_ptr<WorkerPool> shared = std::make_shared<WorkerPool>(4);
        return shared;
      }()) {}

Future<std::unique_ptr<Message>> ContainerHttpProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  auto exchange = std::make_shared<BridgeExchange>(pool_, std::move(request), std::move(address),
                                                   std::move(context));
  Future<std::unique_ptr<Message>> future = exchange->promise.getFuture();
  exchange->start();
  return future;
}

Future<std::unique_ptr<Message>> EchoServiceProvider::deliver(std::unique_ptr<Message>&& message,
                                                              Address&&,
                                                              std::shared_ptr<Context>&&) {
  // The cast also gives null for a null message, so both cases end in a failed future, not a
  // throw.
  auto* text = dynamic_cast<TextMessage*>(message.get());
  if (!text) return makeFailedFuture(std::runtime_error("Echo takes text messages."));
  return makeReadyFuture<std::unique_ptr<Message>>(
      std::make_unique<TextMessage>("echo: " + text->text));
}

Future<std::unique_ptr<Message>> EchoWebSocketProvider::handle(std::unique_ptr<HttpRequest>&&,
                                                               Address&&,
                                                               std::shared_ptr<Context>&&) {
  auto echo =
      reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>([](WebSocketFrame&& frame) {
        frame.payload = DataBuffer("echo: " + frame.payload.toString());
        return std::move(frame);
      });
  // One transform serves as both ends of the socket: frames written into it come out again with
  // the prefix.
  return makeReadyFuture<std::unique_ptr<Message>>(std::make_unique<http::WebSocket>(echo, echo));
}

}  // namespace connector::stand_in
