// lookup:microservices finds, among 1,000 registrations, the services whose
// properties match "(&(group=g3)(index>=500))"; lookup:scan does the same over
// a std::vector of property maps with the predicate written by hand. Goal:
// within 2x of the scan. getunget:factory gets and releases a service whose
// factory is asked each time (use count 0 -> 1 -> 0); goal: under 1 us.
// getunget:baseline is a mutex-guarded map lookup handing out a counted
// pointer, the least such a cycle can cost.
#include <benchmark/benchmark.h>
#include <us/usBundleContext.h>
#include <us/usFramework.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Service {
  virtual ~Service() = default;
};
struct ServiceImpl : Service {};

}  // namespace

// The macro specializes a template of the us namespace, so it must stand at global scope, which is
// why the unnamed namespace is closed and reopened around it. It must also come before the first
// use of Service with the framework.
US_DECLARE_SERVICE_INTERFACE(Service, "bench.Service/1.0")

namespace {

constexpr int kRegistrations = 1000;
const char* const kFilter = "(&(group=g3)(index>=500))";

// index is stored as int and group as std::string, the exact types BM_LookupScan casts to; another
// type would make its casts yield null. For example, i = 503 gives index 503 and group "g3", which
// matches the filter.
us::ServiceProperties propertiesOf(int i) {
  return {{"index", i}, {"group", std::string("g") + std::to_string(i % 10)}};
}

void BM_LookupMicroservices(benchmark::State& state) {
  auto framework = us::FrameworkFactory().NewFramework();
  // Start comes before GetBundleContext because a framework has no valid context until it is
  // started.
  framework->Start();
  auto* context = framework->GetBundleContext();
  std::vector<us::ServiceRegistrationU> registrations;
  for (int i = 0; i < kRegistrations; ++i) {
    registrations.push_back(
        context->RegisterService<Service>(std::make_shared<ServiceImpl>(), propertiesOf(i)));
  }
  for (auto _ : state) {
    // The filter is passed as text in each iteration, so turning it into a predicate is part of
    // the measured time.
    auto found = context->GetServiceReferences<Service>(kFilter);
    benchmark::DoNotOptimize(found.data());
    // Group g3 holds the indexes ending in 3; from 500 up these are 503, 513, ... 993, which makes
    // 50.
    if (found.size() != 50) state.SkipWithError("wrong match count");
  }
}
BENCHMARK(BM_LookupMicroservices)->Name("lookup:microservices");

void BM_LookupScan(benchmark::State& state) {
  std::vector<us::ServiceProperties> all;
  for (int i = 0; i < kRegistrations; ++i) all.push_back(propertiesOf(i));
  for (auto _ : state) {
    std::vector<const us::ServiceProperties*> found;
    for (const auto& props : all) {
      auto group = props.find("group");
      if (group == props.end()) continue;
      // The pointer form of any_cast returns null on a type mismatch instead of throwing, so such
      // an entry is skipped. Testing the group first drops 900 of the 1,000 entries before index
      // is looked up.
      const auto* g = us::any_cast<std::string>(&group->second);
      if (!g || *g != "g3") continue;
      auto index = props.find("index");
      if (index == props.end()) continue;
      const auto* n = us::any_cast<int>(&index->second);
      if (n && *n >= 500) found.push_back(&props);
    }
    benchmark::DoNotOptimize(found.data());
    if (found.size() != 50) state.SkipWithError("wrong match count");
  }
}
BENCHMARK(BM_LookupScan)->Name("lookup:scan");

// Hands out one interface map built with the factory, so a cycle measures the framework's
// bookkeeping and not the making of a service. Releasing has nothing to undo, since map_ keeps the
// object alive.
class CachedFactory : public us::ServiceFactory {
 public:
  us::InterfaceMapConstPtr GetService(us::Bundle*, const us::ServiceRegistrationBase&) override {
    return map_;
  }
  void UngetService(us::Bundle*, const us::ServiceRegistrationBase&,
                    const us::InterfaceMapConstPtr&) override {}

 private:
  us::InterfaceMapConstPtr map_ = us::MakeInterfaceMap<Service>(std::make_shared<ServiceImpl>());
};

void BM_GetUngetFactory(benchmark::State& state) {
  auto framework = us::FrameworkFactory().NewFramework();
  framework->Start();
  auto* context = framework->GetBundleContext();
  auto registration = context->RegisterService<Service>(std::make_shared<CachedFactory>());
  auto reference = context->GetServiceReference<Service>();
  for (auto _ : state) {
    // service has to die inside the loop body: that takes the use count back to 0, so the next
    // GetService asks the factory again. Held outside the loop, it would keep the count up and the
    // factory would be left out of the measurement.
    auto service = context->GetService(reference);
    benchmark::DoNotOptimize(service.get());
  }
}
BENCHMARK(BM_GetUngetFactory)->Name("getunget:factory");

void BM_GetUngetBaseline(benchmark::State& state) {
  std::mutex mutex;
  std::map<long, std::shared_ptr<Service>> services{{1, std::make_shared<ServiceImpl>()}};
  for (auto _ : state) {
    // Declared outside the locked block, so the pointer is copied under the mutex but released
    // after it is unlocked.
    std::shared_ptr<Service> service;
    {
      std::lock_guard<std::mutex> lock(mutex);
      service = services.at(1);
    }
    benchmark::DoNotOptimize(service.get());
  }
}
BENCHMARK(BM_GetUngetBaseline)->Name("getunget:baseline");

}  // namespace

BENCHMARK_MAIN();
