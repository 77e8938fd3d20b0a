#include "connector/stand_in/mobile_route_hops.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "connector/http/http_response.h"
#include "connector/http/web_socket.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "container_json.h"

namespace connector::stand_in {
namespace {

using common::DataBuffer;
using container::v1::ContainerRequest;
using container::v1::ContainerResponse;
using http::HttpRequest;
using http::HttpResponse;
using http::WebSocketFrame;

class StreamedBody : public reactive_streams::PublisherAPI<DataBuffer>,
                     public std::enable_shared_from_this<StreamedBody> {
 public:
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
    std::weak_ptr<StreamedBody> body;
  };

  void start() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (started_) return;
      started_ = true;
    }
    pool_->post([self = shared_from_this()] { self->send(); });
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }

  void send() {
    for (std::size_t at = 0; at < text_.size(); at += chunkSize_) {
      auto subscriber = current();
      if (!subscriber) return;
      subscriber->onNext(DataBuffer(text_.substr(at, chunkSize_)));
    }
    if (auto subscriber = current()) subscriber->onComplete();
    std::lock_guard<std::mutex> lock(mutex_);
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

// A fresh copy of a failure that is also owned by states of this thread,
// whose release a reader on another thread does not synchronise with.
std::exception_ptr freshCopy(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::runtime_error& e) {
    return std::make_exception_ptr(std::runtime_error(std::string(e.what())));
  } catch (const std::invalid_argument& e) {
    return std::make_exception_ptr(std::invalid_argument(std::string(e.what())));
  } catch (...) {
    return std::current_exception();
  }
}

using Reply = Future<std::unique_ptr<Message>>;

Reply failedWith(const std::exception_ptr& error) {
  return makeFailedFuture<std::unique_ptr<Message>>(freshCopy(error));
}

// Gathers a body's chunks into one buffer. Whoever subscribed it asks, once
// subscribe has returned, whether the body has ended already; if not, the
// end is handed on when it comes, on the thread that ends the body.
class WholeBody : public reactive_streams::SubscriberAPI<DataBuffer> {
 public:
  using Later = std::function<void(DataBuffer&&, std::exception_ptr)>;

  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    if (auto s = subscription.lock()) s->request(~std::uint64_t{0});
  }
  void onNext(DataBuffer&& chunk) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_) body_.append(std::move(chunk));
  }
  void onComplete() override { end(nullptr); }
  void onError(std::exception_ptr error) override {
    end(error ? error : std::make_exception_ptr(std::runtime_error("Stream failed.")));
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  // True, with the body or its failure, when the body has ended; otherwise
  // later (when given) takes the end when it comes.
  bool ended(DataBuffer& body, std::exception_ptr& error, Later* later = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_) {
      if (later) later_ = std::move(*later);
      return false;
    }
    body = std::move(body_);
    error = error_;
    return true;
  }

 private:
  void end(std::exception_ptr error) {
    Later later;
    DataBuffer body;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) return;
      ended_ = true;
      error_ = error;
      if (!later_) return;
      later.swap(later_);
      body = std::move(body_);
    }
    later(std::move(body), error);
  }

  std::mutex mutex_;
  bool ended_ = false;
  DataBuffer body_;
  std::exception_ptr error_;
  Later later_;
};

// The container exchange of one whole body, which it releases once read: 400
// for a body that is not a container request or holds too many messages,
// else the container chain's reply as JSON. Whatever the chain answers at
// once is answered at once.
Reply exchangeContainer(DataBuffer&& body, Address&& address,
                        const std::shared_ptr<Context>& context,
                        const ContainerStageSettings& settings) {
  std::unique_ptr<ContainerRequest> container;
  try {
    container = detail::parseContainerJson(
        std::string_view(reinterpret_cast<const char*>(body.data), body.size),
        settings.maxMessagesPerRequest);
  } catch (const detail::TooManyMessages&) {
    return http::makeReadyHttpResponse(400, "Too many container messages.");
  } catch (const detail::UnreadableRequest&) {
    return http::makeReadyHttpResponse(400, "Unreadable container request.");
  }
  body = DataBuffer();
  Reply reply;
  try {
    reply = context->handle(std::unique_ptr<Message>(std::move(container)), std::move(address));
  } catch (...) {
    return failedWith(std::current_exception());
  }
  return reply.then([](Reply& ready) -> std::unique_ptr<Message> {
    std::unique_ptr<Message> message;
    try {
      message = ready.get();
    } catch (...) {
      std::rethrow_exception(freshCopy(std::current_exception()));
    }
    auto* response = dynamic_cast<ContainerResponse*>(message.get());
    if (!response) throw std::runtime_error("Container reply expected.");
    return http::makeHttpResponse(200, detail::repliesJson(*response));
  });
}

Reply methodNotAllowed() {
  std::unique_ptr<HttpResponse> response = http::makeHttpResponse(405, "Method not allowed.");
  response->headers.emplace("Allow", "POST");
  return makeReadyFuture<std::unique_ptr<Message>>(std::move(response));
}

// The exchange of a body that has ended, or its failure.
Reply exchangeEnded(DataBuffer&& body, const std::exception_ptr& error, Address&& address,
                    const std::shared_ptr<Context>& context,
                    const ContainerStageSettings& settings) {
  if (error) return failedWith(error);
  return exchangeContainer(std::move(body), std::move(address), context, settings);
}

// Hands what future brings to promise.
void forward(Reply&& future, const std::shared_ptr<Promise<std::unique_ptr<Message>>>& promise) {
  future.then([promise](Reply& ready) {
    try {
      promise->setValue(ready.get());
    } catch (...) {
      promise->setException(freshCopy(std::current_exception()));
    }
    return true;
  });
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  std::lock_guard<std::mutex> lock(queue_->mutex);
  for (std::size_t i = 0; i < threads; ++i) startThread();
}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->stopping = true;
    threads.swap(threads_);
  }
  queue_->wake.notify_all();
  for (auto& t : threads) {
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

void WorkerPool::startThread() {
  threads_.emplace_back([queue = queue_] { run(queue); });
}

void WorkerPool::run(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      ++queue->idle;
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
      --queue->idle;
      if (queue->tasks.empty()) return;
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    task();
  }
}

http::BodyPublisher makeStreamedBody(std::shared_ptr<WorkerPool> pool, std::string text,
                                     std::size_t chunkSize) {
  return std::make_shared<StreamedBody>(std::move(pool), std::move(text), chunkSize);
}

std::string readWholeBody(http::BodyPublisher body) {
  return reactive_streams::reduceBody(std::move(body)).get().toString();
}

Future<std::unique_ptr<Message>> HttpPassThroughProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  return context->handle(std::unique_ptr<Message>(std::move(request)), std::move(address));
}

ContainerPassThroughProvider::ContainerPassThroughProvider(std::string consumedName)
    : consumedName_(std::move(consumedName)) {}

Future<std::unique_ptr<Message>> ContainerPassThroughProvider::handle(
    std::unique_ptr<ContainerRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  if (!consumedName_.empty()) request->entries.erase(consumedName_);
  return context->handle(std::unique_ptr<Message>(std::move(request)), std::move(address));
}

ContainerHttpProvider::ContainerHttpProvider(std::shared_ptr<WorkerPool> pool,
                                             ContainerStageSettings settings)
    : pool_(std::move(pool)), settings_(settings) {}

ContainerHttpProvider::ContainerHttpProvider()
    : pool_([] {
        static const std::shared_ptr<WorkerPool> shared = std::make_shared<WorkerPool>(4);
        return shared;
      }()) {}

Future<std::unique_ptr<Message>> ContainerHttpProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  // A hop in front may pass on, unopened, a request of another method (the
  // pairing-key provider does so for "get"): its body must not become a
  // container request behind that hop's back.
  if (request->method != "post") return methodNotAllowed();
  const http::BodyPublisher body = std::move(request->body);
  DataBuffer whole;
  std::exception_ptr error;
  if (!body) return exchangeContainer(std::move(whole), std::move(address), context, settings_);
  auto reader = std::make_shared<WholeBody>();
  try {
    body->subscribe(reader);
  } catch (...) {
    return failedWith(std::current_exception());
  }
  if (reader->ended(whole, error)) {
    return exchangeEnded(std::move(whole), error, std::move(address), context, settings_);
  }
  // The rest of the body comes later, maybe on a thread that must not wait
  // (an I/O thread of the web server): the exchange goes on on the pool. The
  // reader keeps the body until it ends.
  auto promise = std::make_shared<Promise<std::unique_ptr<Message>>>();
  Reply future = promise->getFuture();
  auto next =
      std::make_shared<std::pair<Address, std::shared_ptr<Context>>>(std::move(address), context);
  WholeBody::Later later = [pool = pool_, settings = settings_, promise, next, body](
                               DataBuffer&& whole, std::exception_ptr error) {
    pool->post([promise, next, settings, whole = std::move(whole), error]() mutable {
      forward(
          exchangeEnded(std::move(whole), error, std::move(next->first), next->second, settings),
          promise);
    });
  };
  if (reader->ended(whole, error, &later)) {
    // It ended in between.
    forward(exchangeEnded(std::move(whole), error, std::move(next->first), next->second, settings_),
            promise);
  }
  return future;
}

Future<std::unique_ptr<Message>> EchoServiceProvider::deliver(std::unique_ptr<Message>&& message,
                                                              Address&&,
                                                              std::shared_ptr<Context>&&) {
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
  return makeReadyFuture<std::unique_ptr<Message>>(std::make_unique<http::WebSocket>(echo, echo));
}

}  // namespace connector::stand_in
