// Requests per second and p99 latency of the mobile JSON route over loopback
// sockets: with the pairing-key hop (sealed 1 KiB bodies, opened and sealed
// on the way) against the same route and server without it (plain bodies).
// 8 client threads, each on one keep-alive connection, and the connector
// route once more with 256; every reply is checked. The connector figure at 8
// is also given as a ratio of the plain one measured in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "connector/http/web_server.h"
#include "connector/stand_in/web_client.h"
#include "mobile_route_assembly.h"
#include "ostrel/diagnostic_logger.h"

namespace {

using namespace connector;
using loopback::echoReply;
using loopback::echoRequest;

constexpr int kClientThreads = 8;
constexpr int kRequestsPerThread = 400;
// The wide run: many more connections, each kept for its requests.
constexpr int kWideClientThreads = 256;
constexpr int kWideRequestsPerThread = 25;
const std::string kKey = "bench-pairing-key-of-19";

struct Served {
  Served() {
    routes.setKey(kKey);
    http::WebServerSettings settings;
    settings.maxThreads = 64;
    server = std::make_unique<http::WebServer>(routes.connector, routes.router, settings);
    server->start();
  }
  loopback::MobileRoutes routes{8};
  std::unique_ptr<http::WebServer> server;
};

Served& served() {
  static Served instance;
  return instance;
}

double plainRps = 0;

// One round: every client thread sends its requests on its own connection;
// returns the wall time and adds each request's latency to the list.
double runRound(bool sealed, int threads, int requestsPerThread, std::vector<double>& latencies) {
  const std::string text(1024 - echoRequest("", kKey.size()).size(), 'p');
  const std::string json = echoRequest(text, kKey.size());
  const std::string body = sealed ? loopback::seal(kKey, json) : json;
  const std::string path = sealed ? loopback::kJsonRoute : loopback::kPlainRoute;
  const std::string expected = echoReply(text);
  std::vector<std::vector<double>> perThread(threads);
  std::atomic<int> wrong{0};
  const std::uint16_t port = served().server->port();
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int t = 0; t < threads; ++t) {
    clients.emplace_back([&, t] {
      stand_in::WebClient client({port, false, {}});
      perThread[t].reserve(requestsPerThread);
      for (int i = 0; i < requestsPerThread; ++i) {
        auto sent = std::chrono::steady_clock::now();
        stand_in::WebReply reply = client.request("POST", path, body);
        perThread[t].push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent)
                .count());
        const std::string opened = sealed ? loopback::open(kKey, reply.body) : reply.body;
        if (reply.status != 200 || opened != expected) ++wrong;
      }
    });
  }
  for (auto& c : clients) c.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (wrong.load() != 0) throw std::runtime_error("wrong replies on " + path);
  for (auto& list : perThread) latencies.insert(latencies.end(), list.begin(), list.end());
  return seconds;
}

void pairingRoute(benchmark::State& state, bool sealed, int threads, int requestsPerThread) {
  fl::log::capturing_sink quiet;
  std::vector<double> latencies;
  double seconds = 0;
  for (auto _ : state) {
    const double round = runRound(sealed, threads, requestsPerThread, latencies);
    seconds += round;
    state.SetIterationTime(round);
  }
  const double requests = static_cast<double>(state.iterations()) * threads * requestsPerThread;
  const double rps = requests / seconds;
  std::sort(latencies.begin(), latencies.end());
  const double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  state.counters["rps"] = rps;
  state.counters["p99_us"] = p99;
  if (!sealed) {
    plainRps = rps;
  } else if (plainRps > 0 && threads == kClientThreads) {
    state.counters["vs_plain"] = rps / plainRps;
  }
}

void plain(benchmark::State& state) {
  pairingRoute(state, false, kClientThreads, kRequestsPerThread);
}
void withConnector(benchmark::State& state) {
  pairingRoute(state, true, kClientThreads, kRequestsPerThread);
}
void withConnectorWide(benchmark::State& state) {
  pairingRoute(state, true, kWideClientThreads, kWideRequestsPerThread);
}

}  // namespace

// Plain first: the connector figure is given against it.
BENCHMARK(plain)->Name("pairingRoute:plain")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(withConnector)
    ->Name("pairingRoute:connector")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(withConnectorWide)
    ->Name("pairingRoute:connector/connections:256")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
