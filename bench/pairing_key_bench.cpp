/*
 * Measures the pairing-key code against simpler work on the same data. The seal and open cases run
 * one payload through the connector's cipher functions, OpenSSL's Base64 block functions or a
 * plain memcpy. The frame cases push 100-byte frames from a FrameSource to a FrameCounter, through
 * the gate or through an identity stage. The key-change case times one configuration update while
 * many connections made by connect are open. Setup is done before the loop or with the timer
 * paused.
 */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/http/web_socket.h"
#include "connector/pairing_key/bayeux_pairing_key_service_provider.h"
#include "connector/pairing_key/pairing_key_cipher.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "ostrel/diagnostic_logger.h"

namespace {

using namespace connector;
using common::DataBuffer;
using http::WebSocketFrame;

const std::string kKey = "bench-pairing-key-of-19";

// Deterministic filler, so that the implementations work on identical bytes. Byte i is i * 131 + 7
// modulo 256: 7, 138, 13 and so on. As 131 is odd, 256 consecutive bytes are all different before
// the pattern repeats.
std::string payloadOfSize(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
  return s;
}

// The arguments are payload sizes in bytes, 1 KiB, 64 KiB and 16 MiB, read back through
// state.range(0).
void sizes(benchmark::internal::Benchmark* b) { b->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20); }

// Sealing consumes its payload, so the copies it consumes are made ahead,
// outside the timed region, a batch small enough to stay in cache like the
// payload the other implementations read.
void BM_SealConnector(benchmark::State& state) {
  const DataBuffer payload(payloadOfSize(state.range(0)));
  // Aims at 256 KiB of copies: 256 for a 1 KiB payload and 4 for 64 KiB. For 16 MiB the division
  // gives 0, which max raises to 1. The payload must not be empty, because its size is the
  // divisor.
  const std::size_t batch = std::max<std::size_t>(1, (256u << 10) / payload.size);
  std::vector<DataBuffer> copies;
  for (auto _ : state) {
    if (copies.empty()) {
      state.PauseTiming();
      for (std::size_t i = 0; i < batch; ++i) copies.emplace_back(payload);
      state.ResumeTiming();
    }
    // Sealing takes the last copy by move, and pop_back then removes the emptied element. The loop
    // refills the vector only once it is empty, so at 1 KiB the timer is paused once in 256
    // iterations.
    benchmark::DoNotOptimize(pairing_key::encryptWithKey(kKey, std::move(copies.back())));
    copies.pop_back();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_SealOpenSsl(benchmark::State& state) {
  const DataBuffer payload(payloadOfSize(state.range(0)));
  for (auto _ : state) {
    DataBuffer out;
    // Base64 writes 4 characters for each 3 bytes begun, and EVP_EncodeBlock adds a terminating
    // NUL. For 1024 bytes that is 4 * 342 + 1 = 1369. The returned length, 1368, leaves the NUL
    // out.
    out.reserve(4 * ((payload.size + 2) / 3) + 1);
    out.size = EVP_EncodeBlock(out.data, payload.data, static_cast<int>(payload.size));
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The floor for both directions: copying the payload into a new buffer.
void BM_Memcpy(benchmark::State& state) {
  const DataBuffer payload(payloadOfSize(state.range(0)));
  for (auto _ : state) {
    DataBuffer out;
    out.reserve(payload.size);
    std::memcpy(out.data, payload.data, payload.size);
    out.size = payload.size;
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenConnector(benchmark::State& state) {
  // Sealed once before the loop; being const, it can be opened again in each iteration. The rate
  // below counts payload bytes, not sealed bytes, so that it compares directly with the seal
  // cases.
  const DataBuffer sealed =
      pairing_key::encryptWithKey(kKey, DataBuffer(payloadOfSize(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(pairing_key::decryptWithKey(kKey, sealed));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenOpenSsl(benchmark::State& state) {
  const std::string payload = payloadOfSize(state.range(0));
  DataBuffer text;
  text.reserve(4 * ((payload.size() + 2) / 3) + 1);
  text.size = EVP_EncodeBlock(text.data, reinterpret_cast<const unsigned char*>(payload.data()),
                              static_cast<int>(payload.size()));
  for (auto _ : state) {
    DataBuffer out;
    // EVP_DecodeBlock writes 3 bytes for each 4 characters, padding included, so the room needed
    // follows from the text length: 1368 characters give 1026 bytes, plus one spare.
    out.reserve(text.size / 4 * 3 + 1);
    out.size = EVP_DecodeBlock(out.data, text.data, static_cast<int>(text.size));
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The two ends of a frame stream: a source pushed by the benchmark loop and a
// sink that only counts.
class FrameSource : public reactive_streams::PublisherAPI<WebSocketFrame> {
 public:
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> s) override {
    // Kept so that the benchmark loop can call onNext on it directly. It is null until something
    // subscribes, and a later subscriber replaces it.
    subscriber = s;
    s->onSubscribe(subscription);
  }
  // Ignores demand: the loop pushes frames whatever the subscriber has requested.
  struct Nothing : reactive_streams::Subscription {
    void request(std::uint64_t) override {}
    void cancel() override {}
  };
  std::shared_ptr<reactive_streams::SubscriberAPI<WebSocketFrame>> subscriber;
  // Subscribers may hold the subscription only weakly, as FrameCounter's onSubscribe does, so the
  // source has to own it.
  std::shared_ptr<Nothing> subscription = std::make_shared<Nothing>();
};

class FrameCounter : public reactive_streams::SubscriberAPI<WebSocketFrame> {
 public:
  void onSubscribe(std::weak_ptr<reactive_streams::Subscription> s) override {
    // All bits set is the largest 64-bit count, so demand never has to be renewed. If the
    // subscription is already gone, nothing is requested.
    if (auto p = s.lock()) p->request(~std::uint64_t{0});
  }
  void onNext(WebSocketFrame&& frame) override { bytes += frame.payload.size; }
  void onComplete() override { completed = true; }
  void onError(std::exception_ptr) override {}
  Future<bool> getFuture() override { return makeReadyFuture<bool>(true); }
  std::size_t bytes = 0;
  bool completed = false;
};

// Stands in for the next handler behind the gate. It ignores the request and address and answers
// at once with a WebSocket fed by source, which stays reachable for the loop to push into.
class ReplyContext : public Context {
 public:
  using Context::handle;
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<Message>&&, Address&&) override {
    return makeReadyFuture<std::unique_ptr<Message>>(
        std::make_unique<http::WebSocket>(source, std::make_shared<FrameCounter>()));
  }
  std::shared_ptr<FrameSource> source = std::make_shared<FrameSource>();
};

struct GateConnection {
  std::shared_ptr<ReplyContext> context = std::make_shared<ReplyContext>();
  std::shared_ptr<FrameCounter> client = std::make_shared<FrameCounter>();
  std::unique_ptr<Message> reply;
};

// Sends an upgrade request carrying the token through the gate, waits for the reply and attaches
// the client to its outgoing stream. The reference cast throws std::bad_cast when the reply is not
// a WebSocket, so no case goes on without a stream.
std::unique_ptr<GateConnection> connect(pairing_key::BayeuxPairingKeyServiceProvider& gate,
                                        const std::string& token) {
  auto c = std::make_unique<GateConnection>();
  auto request = std::make_unique<http::HttpRequest>(
      "get", "/", http::HeaderMap{{"upgrade", "websocket"}}, http::HeaderMap{{"pem", token}});
  c->reply = gate.handle(std::move(request), Address("next"), c->context).get();
  dynamic_cast<http::WebSocket&>(*c->reply).outgoing->subscribe(c->client);
  return c;
}

struct QuietLogs {
  QuietLogs() { fl::log::set_level_mask("connector::pairing_key::bayeux", 0); }
};

void BM_FramesConnector(benchmark::State& state) {
  QuietLogs quiet;
  auto configuration = std::make_shared<configuration::ConfigurationImpl>();
  configuration->set("connector.pairingKey.key", std::string(kKey), "user");
  auto gate = std::make_shared<pairing_key::BayeuxPairingKeyServiceProvider>(configuration);
  auto c = connect(*gate, pairing_key::makePairingToken(kKey));
  const std::string payload = payloadOfSize(100);
  // onNext consumes its frame, so each iteration copies the payload anew. BM_FramesIdentity pays
  // for the same copy, which leaves the gate's own work as the difference between the two.
  for (auto _ : state) c->context->source->subscriber->onNext(WebSocketFrame{DataBuffer(payload)});
  state.SetItemsProcessed(state.iterations());
}

void BM_FramesIdentity(benchmark::State& state) {
  auto source = std::make_shared<FrameSource>();
  auto identity = reactive_streams::makeTransform<WebSocketFrame, WebSocketFrame>(
      [](WebSocketFrame&& f) { return std::move(f); });
  source->subscribe(identity);
  auto client = std::make_shared<FrameCounter>();
  identity->subscribe(client);
  const std::string payload = payloadOfSize(100);
  for (auto _ : state) source->subscriber->onNext(WebSocketFrame{DataBuffer(payload)});
  state.SetItemsProcessed(state.iterations());
}

void BM_KeyChangeConnector(benchmark::State& state) {
  QuietLogs quiet;
  auto configuration = std::make_shared<configuration::ConfigurationImpl>();
  auto gate = std::make_shared<pairing_key::BayeuxPairingKeyServiceProvider>(configuration);
  const std::string keys[2] = {kKey, "other-bench-key-of-21"};
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string& key = keys[turn];
    configuration->set("connector.pairingKey.key", std::string(key), "user");
    const std::string token = pairing_key::makePairingToken(key);
    std::vector<std::unique_ptr<GateConnection>> live;
    for (int64_t i = 0; i < state.range(0); ++i) live.push_back(connect(*gate, token));
    // The timed update switches to the other key, the one the open connections were not made with.
    // The next round starts from that key, so its first set repeats the value already configured.
    turn ^= 1;
    state.ResumeTiming();
    configuration->set("connector.pairingKey.key", std::string(keys[turn]), "user");
    state.PauseTiming();
    // Checks that completion had reached the last client by the time set returned. This needs at
    // least one connection, so the argument must be positive.
    if (!live.back()->client->completed) state.SkipWithError("connection not ended");
    live.clear();
    // The timer has to be running again here, because the next round begins by pausing it.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SealConnector)->Name("seal:connector")->Apply(sizes);
BENCHMARK(BM_SealOpenSsl)->Name("seal:openssl")->Apply(sizes);
BENCHMARK(BM_Memcpy)->Name("seal:memcpy")->Apply(sizes);
BENCHMARK(BM_OpenConnector)->Name("open:connector")->Apply(sizes);
BENCHMARK(BM_OpenOpenSsl)->Name("open:openssl")->Apply(sizes);
BENCHMARK(BM_Memcpy)->Name("open:memcpy")->Apply(sizes);
BENCHMARK(BM_FramesConnector)->Name("frames:connector");
BENCHMARK(BM_FramesIdentity)->Name("frames:identity");
// The count is fixed because the library would otherwise choose it from the timed part alone,
// while opening up to 10000 connections per round goes untimed.
BENCHMARK(BM_KeyChangeConnector)
    ->Name("keyChange:connector")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// glibc adapts its trim and mmap thresholds to the largest block freed so
// far, so without fixed thresholds a case would pay page faults or not
// depending on the cases that ran before it. Fixed, every implementation
// runs on warm heap memory.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever is left is an error and ends
  // the program before a case runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
