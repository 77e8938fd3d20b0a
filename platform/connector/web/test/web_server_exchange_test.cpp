// One request and its reply on a connection of the web server, where the
// provider or the peer does what a well-behaved one would not: answers while
// its body is still read, asks for the body a chunk at a time, throws, holds
// its body back, frames it without end, stops reading, or asks with HEAD.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/reactive_streams/reactive_streams.h"
#include "ostrel/diagnostic_logger.h"
#include "web_server_fixture.h"

namespace connector::http {
namespace {

using common::DataBuffer;
using stand_in::RawConnection;
using stand_in::WebClient;

constexpr std::chrono::seconds kWait{5};

// A subscriber of a request body that asks for chunks as its plan says and
// keeps what it saw.
class BodyProbe : public reactive_streams::SubscriberAPI<DataBuffer> {
 public:
  struct Plan {
    std::uint64_t first = 1;  // asked for in onSubscribe
    std::uint64_t each = 1;   // asked for after each chunk
    bool throwOnNext = false;
    bool throwOnComplete = false;
    bool cancelAfterFirst = false;
  };

  explicit BodyProbe(Plan plan) : plan_(plan) {}

  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    subscription_ = std::move(subscription);
    if (plan_.first > 0) request(plan_.first);
  }
  void onNext(DataBuffer&& chunk) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_ += chunk.size;
      if (ended_) afterEnd_ = true;
    }
    if (plan_.throwOnNext) {
      end("threw");
      throw std::runtime_error("The probe refuses chunks.");
    }
    if (plan_.cancelAfterFirst) {
      end("cancelled");
      if (auto s = subscription_.lock()) s->cancel();
      return;
    }
    if (plan_.each > 0) request(plan_.each);
  }
  void onComplete() override {
    end("complete");
    if (plan_.throwOnComplete) throw std::runtime_error("The probe refuses the end.");
  }
  void onError(std::exception_ptr error) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      end(std::string("error: ") + e.what());
    }
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  void request(std::uint64_t n) {
    if (auto s = subscription_.lock()) s->request(n);
  }

  // How the body ended for the probe ("complete", "cancelled" or "error: "
  // and its text), or "" when it has not within the wait.
  std::string awaitEnd(std::chrono::milliseconds wait = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return !end_.empty(); });
    return end_;
  }
  std::size_t bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  bool chunkAfterEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    return afterEnd_;
  }

 private:
  void end(const std::string& how) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (end_.empty()) end_ = how;
      ended_ = true;
    }
    changed_.notify_all();
  }

  const Plan plan_;
  std::weak_ptr<reactive_streams::Subscription> subscription_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string end_;
  std::size_t bytes_ = 0;
  bool ended_ = false;
  bool afterEnd_ = false;
};

class WebServerExchangeTest : public WebServerTest {
 protected:
  // A route whose provider reads its body with a probe of the plan, and
  // answers with how the body ended and how many bytes came.
  void routeProbe(const std::string& path, BodyProbe::Plan plan) {
    route(path, [plan](std::unique_ptr<HttpRequest>&& request) {
      auto probe = std::make_shared<BodyProbe>(plan);
      request->body->subscribe(probe);
      const std::string end = probe->awaitEnd();
      return makeReadyHttpResponse(200, end + ", " + std::to_string(probe->bytes()));
    });
  }

  // Bodies go to their providers as they come, none read whole first.
  WebServer& serveStreamed(WebServerSettings settings = {}) {
    settings.bodyBufferBytes = 0;
    return serve(settings);
  }

  // Whether a new client is answered within kWait.
  bool othersServed() {
    auto reply = std::async(std::launch::async, [port = server_->port()] {
      return WebClient({port, false, {}}).request("GET", "/other").body;
    });
    return reply.wait_for(kWait) == std::future_status::ready && reply.get() == "other";
  }

  void SetUp() override {
    route("/other",
          [](std::unique_ptr<HttpRequest>&&) { return makeReadyHttpResponse(200, "other"); });
  }
};

// For the sanitizer builds: before the one-read rule the reply closed the
// connection and started a second read while the body's read was pending;
// the asan build stopped here on the stream's assertion that no other read is
// on its way, the default build corrupted its heap once the body bytes came
// into the buffer that the second read had moved.
TEST_F(WebServerExchangeTest, ReplyThatClosesWhileTheBodyIsReadEndsTheConnectionCleanly) {
  route("/early", [](std::unique_ptr<HttpRequest>&& request) {
    request->body->subscribe(std::make_shared<BodyProbe>(BodyProbe::Plan{}));
    return makeReadyHttpResponse(200, "early");
  });
  route("/fail", [](std::unique_ptr<HttpRequest>&& request) {
    request->body->subscribe(std::make_shared<BodyProbe>(BodyProbe::Plan{}));
    return makeFailedFuture(std::runtime_error("failed"));
  });
  // The provider has the request before its body.
  const std::uint16_t port = serveStreamed().port();
  struct Case {
    const char* name;
    std::string head;
    const char* reply;
  };
  const Case cases[] = {
      {"client closes", "POST /early HTTP/1.1\r\nHost: x\r\nConnection: close\r\n", "early"},
      {"refused", "POST /fail HTTP/1.1\r\nHost: x\r\n", "Internal server error."},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 10; ++round) {
      RawConnection connection(port);
      connection.send(c.head + "Content-Length: 100000\r\n\r\n");
      const std::string reply = connection.readUntil(c.reply, kWait);
      EXPECT_NE(reply.find(c.reply), std::string::npos) << c.name;
      connection.send(std::string(100000, 'b'));
      EXPECT_TRUE(connection.readUntilClosed(kWait).closed) << c.name;
    }
  }
  EXPECT_TRUE(othersServed());
}

TEST_F(WebServerExchangeTest, SubscriberThatAsksForOneChunkAtATimeGetsTheWholeBody) {
  routeProbe("/probe", BodyProbe::Plan{});
  for (const std::size_t buffered : {std::size_t{0}, std::size_t{1} << 20}) {
    WebServerSettings settings;
    settings.bodyBufferBytes = buffered;
    settings.bodyTimeout = std::chrono::milliseconds(3000);
    serve(settings);
    WebClient client(endpoint());
    EXPECT_EQ(client.request("POST", "/probe", std::string(100000, 'b')).body, "complete, 100000")
        << "buffered up to " << buffered;
  }
}

TEST_F(WebServerExchangeTest, BodyDeadlineRunsWhetherOrNotAnyoneAsks) {
  routeProbe("/asks-nothing", BodyProbe::Plan{0, 0});
  routeProbe("/asks-once", BodyProbe::Plan{1, 0});
  WebServerSettings settings;
  settings.bodyTimeout = std::chrono::milliseconds(300);
  const std::uint16_t port = serveStreamed(settings).port();
  for (const char* path : {"/asks-nothing", "/asks-once"}) {
    RawConnection connection(port);
    connection.send(std::string("POST ") + path +
                    " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" +
                    std::string(40000, 'b'));
    const RawConnection::Answer answer = connection.readUntilClosed(kWait);
    EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 408") << path;
    EXPECT_TRUE(answer.closed) << path;
  }
}

TEST_F(WebServerExchangeTest, RequestForNoChunksFailsTheBody) {
  std::promise<std::string> seen;
  route("/zero", [&](std::unique_ptr<HttpRequest>&& request) {
    auto probe = std::make_shared<BodyProbe>(BodyProbe::Plan{0, 0});
    request->body->subscribe(probe);
    probe->request(0);
    seen.set_value(probe->awaitEnd());
    return makeReadyHttpResponse(200, "asked");
  });
  serveStreamed();
  WebClient client(endpoint());
  EXPECT_EQ(client.request("POST", "/zero", std::string(1000, 'b')).body, "asked");
  EXPECT_EQ(seen.get_future().get(), "error: Requests must ask for at least one chunk.");
}

TEST_F(WebServerExchangeTest, CancelReachesTheBodyAndNoChunkFollowsIt) {
  std::promise<bool> cancelled;
  std::promise<bool> chunkAfterCancel;
  route("/cancel", [&](std::unique_ptr<HttpRequest>&& request) {
    BodyProbe::Plan plan;
    plan.first = ~std::uint64_t{0};
    plan.cancelAfterFirst = true;
    auto probe = std::make_shared<BodyProbe>(plan);
    Future<bool> completion = request->body->getFuture();
    request->body->subscribe(probe);
    probe->awaitEnd();
    // The body tells that it was cancelled, not that it ended otherwise.
    auto outcome = std::make_shared<std::promise<bool>>();
    completion.then([outcome](Future<bool>& done) {
      try {
        outcome->set_value(done.get());
      } catch (...) {
        outcome->set_value(true);
      }
      return true;
    });
    auto ready = outcome->get_future();
    cancelled.set_value(ready.wait_for(kWait) == std::future_status::ready && !ready.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    chunkAfterCancel.set_value(probe->chunkAfterEnd());
    return makeReadyHttpResponse(200, "cancelled");
  });
  serveStreamed();
  // Most of the body is held back until the cancel is seen, so that the
  // body cannot be over before it is cancelled.
  RawConnection connection(server_->port());
  connection.send("POST /cancel HTTP/1.1\r\nHost: x\r\nContent-Length: 200000\r\n\r\n" +
                  std::string(20000, 'b'));
  EXPECT_TRUE(cancelled.get_future().get());
  connection.send(std::string(180000, 'b'));
  EXPECT_NE(connection.readUntil("cancelled", kWait).find("\r\n\r\ncancelled"), std::string::npos);
  EXPECT_FALSE(chunkAfterCancel.get_future().get());
  WebClient client(endpoint());
  EXPECT_EQ(client.request("GET", "/other").body, "other");
}

// Tells whether any two of its calls ran at once.
class OverlapProbe : public reactive_streams::SubscriberAPI<DataBuffer> {
 public:
  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> subscription) override {
    Inside inside(*this);
    if (auto s = subscription.lock()) s->request(1);
  }
  void onNext(DataBuffer&&) override {
    Inside inside(*this);
    inNext.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  void onComplete() override {
    Inside inside(*this);
    ended.set_value();
  }
  void onError(std::exception_ptr) override {
    Inside inside(*this);
    ended.set_value();
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }

  std::promise<void> inNext;
  std::promise<void> ended;
  std::atomic<bool> overlapped{false};

 private:
  struct Inside {
    explicit Inside(OverlapProbe& probe) : probe(probe) {
      if (probe.running.fetch_add(1) != 0) probe.overlapped = true;
    }
    ~Inside() { probe.running.fetch_sub(1); }
    OverlapProbe& probe;
  };
  std::atomic<int> running{0};
};

TEST_F(WebServerExchangeTest, BodyKeptForItsSubscriberIsHandedOnOneCallAtATime) {
  auto probe = std::make_shared<OverlapProbe>();
  std::shared_future<void> ended = probe->ended.get_future().share();
  route("/slow", [probe, ended](std::unique_ptr<HttpRequest>&& request) {
    request->body->subscribe(probe);
    ended.wait_for(kWait);
    return makeReadyHttpResponse(200, "slow");
  });
  serve();
  RawConnection connection(server_->port());
  connection.send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody");
  ASSERT_EQ(probe->inNext.get_future().wait_for(kWait), std::future_status::ready);
  // Ends the body on the I/O thread while its chunk is with the subscriber.
  server_->stop(std::chrono::milliseconds(100));
  EXPECT_EQ(ended.wait_for(kWait), std::future_status::ready);
  EXPECT_FALSE(probe->overlapped.load());
}

// A router whose lookup throws.
class ThrowingRouter : public HttpRouterImpl {
 public:
  std::optional<Address> findRoute(const std::string& path) const override {
    if (path == "/throw") throw std::runtime_error("The router broke.");
    return HttpRouterImpl::findRoute(path);
  }
};

TEST_F(WebServerExchangeTest, ProviderCodeThatThrowsOnAnIoThreadGets500AndIsLoggedOnce) {
  router_ = std::make_shared<ThrowingRouter>();
  router_->addRoute("/other", Address("test/other"));
  auto taken = reactive_streams::makeOneShotPublisher(DataBuffer(std::string("once")));
  taken->subscribe(std::make_shared<BodyProbe>(BodyProbe::Plan{0, 0}));
  route("/subscribed-twice", [taken](std::unique_ptr<HttpRequest>&&) {
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<HttpResponse>(200, taken)));
  });
  BodyProbe::Plan onNext;
  onNext.throwOnNext = true;
  BodyProbe::Plan onComplete;
  onComplete.throwOnComplete = true;
  routeProbe("/throw-on-next", onNext);
  routeProbe("/throw-on-complete", onComplete);
  for (const std::size_t buffered : {std::size_t{0}, std::size_t{1} << 20}) {
    WebServerSettings settings;
    settings.bodyBufferBytes = buffered;
    serve(settings);
    struct Case {
      const char* name;
      const char* method;
      const char* path;
      const char* fault;
    };
    const Case cases[] = {
        {"reply body subscribed twice", "GET", "/subscribed-twice",
         "Only one subscription allowed."},
        {"onNext throws", "POST", "/throw-on-next", "The probe refuses chunks."},
        {"onComplete throws", "POST", "/throw-on-complete", "The probe refuses the end."},
        {"router throws", "GET", "/throw", "The router broke."},
    };
    for (const Case& c : cases) {
      fl::log::capturing_sink log;
      WebClient client(endpoint());
      const stand_in::WebReply reply =
          client.request(c.method, c.path, std::string(c.method) == "POST" ? "body" : "");
      EXPECT_EQ(reply.status, 500) << c.name;
      EXPECT_EQ(reply.body, "Internal server error.") << c.name;
      EXPECT_TRUE(othersServed()) << c.name;
      const std::vector<std::string> records = log.messages("connector::http");
      ASSERT_EQ(records.size(), 1u) << c.name;
      EXPECT_EQ(records[0], std::string("Provider code failed on an I/O thread: ") + c.fault)
          << c.name;
    }
  }
}

TEST_F(WebServerExchangeTest, HeldBodiesHoldNoWorker) {
  route("/read", [](std::unique_ptr<HttpRequest>&& request) {
    return makeReadyHttpResponse(200,
                                 std::to_string(stand_in::readWholeBody(request->body).size()));
  });
  WebServerSettings settings;
  settings.workerThreads = 1;
  settings.maxThreads = 2;
  settings.bodyTimeout = std::chrono::milliseconds(20000);
  const std::uint16_t port = serve(settings).port();
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 20; ++i) {
    held.push_back(std::make_unique<RawConnection>(port));
    held.back()->send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nhalf");
  }
  auto good = std::async(std::launch::async, [port] {
    return WebClient({port, false, {}}).request("POST", "/read", std::string(1000, 'g')).body;
  });
  ASSERT_EQ(good.wait_for(kWait), std::future_status::ready);
  EXPECT_EQ(good.get(), "1000");
  server_->stop(std::chrono::milliseconds(100));
}

TEST_F(WebServerExchangeTest, EndlessChunkFramingGets400AndCloses) {
  routeProbe("/probe", BodyProbe::Plan{~std::uint64_t{0}, 0});
  const std::string post = "POST /probe HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string endless(200000, '0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string trailers;
  while (trailers.size() < 200000) trailers += "X-Trailer: " + std::string(100, 't') + "\r\n";
  const Case cases[] = {
      {"chunk extension without its end", post + "5;ext=" + std::string(200000, 'e')},
      {"chunk size line without its end", post + "1" + endless},
      {"trailers without their end", post + "5\r\nhello\r\n0\r\n" + trailers},
  };
  for (const std::size_t buffered : {std::size_t{0}, std::size_t{1} << 20}) {
    WebServerSettings settings;
    settings.bodyBufferBytes = buffered;
    const std::uint16_t port = serve(settings).port();
    for (const Case& c : cases) {
      RawConnection connection(port);
      connection.send(c.bytes);
      const RawConnection::Answer answer = connection.readUntilClosed(kWait);
      EXPECT_EQ(answer.bytes.substr(0, 12), "HTTP/1.1 400") << c.name;
      EXPECT_TRUE(answer.closed) << c.name;
    }
  }
}

// Publishes 64 pieces of 1 MiB from a thread of its own, as they are asked
// for, while it lives.
class LargeBody : public reactive_streams::PublisherAPI<DataBuffer>,
                  public reactive_streams::Subscription,
                  public std::enable_shared_from_this<LargeBody> {
 public:
  ~LargeBody() override {
    cancel();
    if (sender_.joinable()) sender_.join();
  }
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<DataBuffer>> subscriber) override {
    subscriber->onSubscribe(weak_from_this());
    sender_ = std::thread([this, subscriber] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (int piece = 0; piece < 64; ++piece) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [&] { return cancelled_ || demand_ > 0; });
          if (cancelled_) return;
          if (demand_ != ~std::uint64_t{0}) --demand_;
        }
        subscriber->onNext(DataBuffer(std::string(1 << 20, 'p')));
      }
      subscriber->onComplete();
    });
  }
  void request(std::uint64_t n) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      demand_ = demand_ + n < demand_ ? ~std::uint64_t{0} : demand_ + n;
    }
    changed_.notify_all();
  }
  void cancel() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t demand_ = 0;
  bool cancelled_ = false;
  std::thread sender_;
};

TEST_F(WebServerExchangeTest, ReplyToAPeerThatStopsReadingEndsAtTheWriteDeadline) {
  std::mutex mutex;
  std::vector<std::shared_ptr<LargeBody>> bodies;  // publishing until the test ends
  route("/streamed", [&](std::unique_ptr<HttpRequest>&&) {
    auto body = std::make_shared<LargeBody>();
    {
      std::lock_guard<std::mutex> lock(mutex);
      bodies.push_back(body);
    }
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<HttpResponse>(200, body)));
  });
  route("/whole", [](std::unique_ptr<HttpRequest>&&) {
    return makeReadyHttpResponse(200, std::string(64 << 20, 'w'));
  });
  WebServerSettings settings;
  settings.writeTimeout = std::chrono::milliseconds(300);
  WebServer& server = serve(settings);
  for (const char* path : {"/streamed", "/whole"}) {
    RawConnection connection(server.port());
    connection.send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    // The reply has begun; from here on the client reads nothing.
    EXPECT_EQ(connection.readUntil("HTTP/1.1 200 OK", kWait).substr(0, 15), "HTTP/1.1 200 OK");
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (server.activeConnections() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.activeConnections(), 0u) << path;
  }
}

TEST_F(WebServerExchangeTest, HeadGetsTheHeadOfGetWithoutTheBody) {
  route("/whole",
        [](std::unique_ptr<HttpRequest>&&) { return makeReadyHttpResponse(200, "hello"); });
  route("/pieces", [](std::unique_ptr<HttpRequest>&&) {
    return makeReadyFuture(std::unique_ptr<Message>(std::make_unique<HttpResponse>(
        200, std::make_shared<PiecewiseBody>(std::vector<std::string>{"hel", "lo"}))));
  });
  const std::uint16_t port = serve().port();
  const std::string get = "GET /whole HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  const std::string got = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello";
  struct Case {
    const char* name;
    std::string head;
    std::string answer;  // to the HEAD
  };
  const Case cases[] = {
      {"whole body", "HEAD /whole HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
      {"streamed body", "HEAD /pieces HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"no route", "HEAD /nowhere HTTP/1.1\r\nHost: x\r\n\r\n",
       "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rawExchange(port, c.head + get), c.answer + got) << c.name;
  }
}

}  // namespace
}  // namespace connector::http
