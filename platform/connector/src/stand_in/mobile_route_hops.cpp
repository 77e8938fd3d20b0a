#include "connector/stand_in/mobile_route_hops.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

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
namespace pt = boost::property_tree;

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

std::unique_ptr<ContainerRequest> parseContainerJson(const std::string& json) {
  pt::ptree tree;
  std::istringstream in(json);
  pt::read_json(in, tree);
  auto request = std::make_unique<ContainerRequest>();
  for (const auto& [name, list] : tree.get_child("messages")) {
    auto& entries = request->entries[name];
    for (const auto& [unused, item] : list) {
      ContainerEntry entry;
      entry.content = item.get<std::string>("content", "");
      if (auto properties = item.get_child_optional("properties")) {
        for (const auto& [key, value] : *properties) entry.properties.emplace(key, value.data());
      }
      entries.push_back(std::move(entry));
    }
  }
  return request;
}

std::string repliesJson(const ContainerResponse& response) {
  pt::ptree replies;
  for (const auto& [name, messages] : response.replies) {
    pt::ptree list;
    for (const auto& message : messages) {
      auto* text = dynamic_cast<const TextMessage*>(message.get());
      pt::ptree item;
      item.put_value(text ? text->text : std::string("?"));
      list.push_back({"", item});
    }
    replies.add_child(name, list);
  }
  pt::ptree tree;
  tree.add_child("replies", replies);
  std::ostringstream out;
  pt::write_json(out, tree, false);
  std::string json = out.str();
  while (!json.empty() && json.back() == '\n') json.pop_back();
  return json;
}

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([queue = queue_] { run(queue); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
  for (auto& t : threads_) {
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
  }
  queue_->wake.notify_one();
}

void WorkerPool::run(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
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
  return context->handle<HttpRequest>(std::move(request), std::move(address));
}

ContainerPassThroughProvider::ContainerPassThroughProvider(std::string consumedName)
    : consumedName_(std::move(consumedName)) {}

Future<std::unique_ptr<Message>> ContainerPassThroughProvider::handle(
    std::unique_ptr<ContainerRequest>&& request, Address&& address,
    std::shared_ptr<Context>&& context) {
  if (!consumedName_.empty()) request->entries.erase(consumedName_);
  return context->handle<ContainerRequest>(std::move(request), std::move(address));
}

ContainerHttpProvider::ContainerHttpProvider(std::shared_ptr<WorkerPool> pool)
    : pool_(std::move(pool)) {}

ContainerHttpProvider::ContainerHttpProvider()
    : pool_([] {
        static const std::shared_ptr<WorkerPool> shared = std::make_shared<WorkerPool>(4);
        return shared;
      }()) {}

Future<std::unique_ptr<Message>> ContainerHttpProvider::handle(
    std::unique_ptr<HttpRequest>&& request, Address&& address, std::shared_ptr<Context>&& context) {
  auto promise = std::make_shared<Promise<std::unique_ptr<Message>>>();
  Future<std::unique_ptr<Message>> future = promise->getFuture();
  std::shared_ptr<HttpRequest> shared(std::move(request));
  pool_->post([promise, shared, address = std::move(address), context]() mutable {
    try {
      std::unique_ptr<ContainerRequest> container;
      try {
        container = parseContainerJson(readWholeBody(std::move(shared->body)));
      } catch (const pt::ptree_error&) {
        promise->setValue(http::makeHttpResponse(400, "Unreadable container request."));
        return;
      }
      std::unique_ptr<Message> reply =
          context->handle<ContainerRequest>(std::move(container), std::move(address)).get();
      auto* response = dynamic_cast<ContainerResponse*>(reply.get());
      if (!response) throw std::runtime_error("Container reply expected.");
      promise->setValue(http::makeHttpResponse(200, repliesJson(*response)));
    } catch (const std::runtime_error& e) {
      // A fresh object: the caught one is also owned by states of this
      // thread, whose release the reader's thread does not synchronise with.
      promise->setException(std::make_exception_ptr(std::runtime_error(std::string(e.what()))));
    } catch (const std::invalid_argument& e) {
      promise->setException(std::make_exception_ptr(std::invalid_argument(std::string(e.what()))));
    } catch (...) {
      promise->setException(std::current_exception());
    }
  });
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
