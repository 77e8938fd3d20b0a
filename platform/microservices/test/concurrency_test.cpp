// Real threads registering, modifying and unregistering factory services while
// others get and release them from two bundles and listeners come and go.
// Run under the tsan preset as well: races there are faults even when the
// counts below come out right.
#include <gtest/gtest.h>
#include <us/usBundleContext.h>
#include <us/usConstants.h>
#include <us/usFramework.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "watchdog.h"

namespace {

struct Item {
  virtual ~Item() = default;
};
struct ItemImpl : Item {};

}  // namespace

US_DECLARE_SERVICE_INTERFACE(Item, "test.ConcurrentItem/1.0")

namespace {

// Counts calls and notes any GetService/UngetService for one bundle that does
// not alternate with the last.
class CheckingFactory : public us::ServiceFactory {
 public:
  us::InterfaceMapConstPtr GetService(us::Bundle* bundle,
                                      const us::ServiceRegistrationBase&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (++outstanding_[bundle] != 1) ++violations;
    ++gets;
    return us::MakeInterfaceMap<Item>(std::make_shared<ItemImpl>());
  }
  void UngetService(us::Bundle* bundle, const us::ServiceRegistrationBase&,
                    const us::InterfaceMapConstPtr&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--outstanding_[bundle] != 0) ++violations;
    ++ungets;
  }
  std::atomic<int> gets{0};
  std::atomic<int> ungets{0};
  std::atomic<int> violations{0};

 private:
  std::mutex mutex_;
  std::map<us::Bundle*, int> outstanding_;
};

TEST(ConcurrencyTest, RegistrationsGetsAndListenersOnManyThreadsStayBalanced) {
  constexpr int kRegistrars = 3;
  constexpr int kRounds = 600;
  constexpr int kGetters = 4;
  constexpr int kListenerThreads = 2;

  auto framework = us::FrameworkFactory().NewFramework();
  framework->Start();
  us::Bundle* bundle = framework->GetBundleContext()->InstallBundles(US_TEST_BUNDLE).front();
  bundle->Start();
  us::BundleContext* contexts[] = {framework->GetBundleContext(), bundle->GetBundleContext()};

  std::mutex factoriesMutex;
  std::vector<std::shared_ptr<CheckingFactory>> factories;
  std::atomic<int> registrarsLeft{kRegistrars};
  std::atomic<int> callbackGets{0};

  // A listener for the whole run that gets and releases each new service from
  // inside its callback.
  contexts[1]->AddServiceListener(
      [&](const us::ServiceEvent& event) {
        if (event.GetType() == us::ServiceEvent::REGISTERED) {
          if (contexts[1]->GetService(event.GetServiceReference<Item>())) ++callbackGets;
        }
      },
      "(objectclass=test.ConcurrentItem/1.0)");

  {
    us_test::Watchdog watchdog(std::chrono::seconds(240));
    std::vector<std::thread> threads;
    for (int t = 0; t < kRegistrars; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          auto factory = std::make_shared<CheckingFactory>();
          {
            std::lock_guard<std::mutex> lock(factoriesMutex);
            factories.push_back(factory);
          }
          auto registration =
              contexts[t % 2]->RegisterService<Item>(factory, {{"owner", t}, {"round", i}});
          registration.SetProperties({{"owner", t}, {"round", i}, {"phase", 1}});
          registration.Unregister();
        }
        --registrarsLeft;
      });
    }
    for (int g = 0; g < kGetters; ++g) {
      threads.emplace_back([&, g] {
        us::BundleContext* context = contexts[g % 2];
        std::vector<std::shared_ptr<Item>> held;
        while (registrarsLeft > 0) {
          for (auto& reference : context->GetServiceReferences<Item>(g < 2 ? "" : "(owner=1)")) {
            if (auto item = context->GetService(reference)) held.push_back(item);
          }
          if (held.size() > 8) held.erase(held.begin(), held.begin() + 4);
        }
      });
    }
    for (int l = 0; l < kListenerThreads; ++l) {
      threads.emplace_back([&, l] {
        us::BundleContext* context = contexts[l % 2];
        while (registrarsLeft > 0) {
          auto token = context->AddServiceListener(
              [&, context](const us::ServiceEvent& event) {
                if (event.GetType() != us::ServiceEvent::UNREGISTERING) {
                  context->GetService(event.GetServiceReference<Item>());
                }
              },
              "(&(objectclass=test.ConcurrentItem/1.0)(owner=0))");
          std::this_thread::yield();
          context->RemoveListener(std::move(token));
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }

  EXPECT_EQ(factories.size(), static_cast<std::size_t>(kRegistrars * kRounds));
  EXPECT_GT(callbackGets.load(), 0);
  for (const auto& factory : factories) {
    EXPECT_EQ(factory->violations.load(), 0);
    EXPECT_EQ(factory->gets.load(), factory->ungets.load());
    EXPECT_GE(factory->gets.load(), 1);
  }
  EXPECT_TRUE(contexts[0]->GetServiceReferences<Item>().empty());
}

TEST(ConcurrencyTest, BundleStoppingWhileOthersUseItsServicesGivesEverythingBack) {
  auto framework = us::FrameworkFactory().NewFramework();
  framework->Start();
  auto* context = framework->GetBundleContext();
  us::Bundle* bundle = context->InstallBundles(US_TEST_BUNDLE).front();
  auto factory = std::make_shared<CheckingFactory>();
  auto registration = context->RegisterService<Item>(factory);
  auto reference = registration.GetReference();
  {
    us_test::Watchdog watchdog(std::chrono::seconds(240));
    std::atomic<bool> stop{false};
    std::thread getter([&] {
      while (!stop) {
        if (bundle->GetState() != us::Bundle::STATE_ACTIVE) continue;
        try {
          auto item = bundle->GetBundleContext()->GetService(reference);
        } catch (const std::runtime_error&) {
          // The bundle stopped between the check and the call.
        }
      }
    });
    for (int i = 0; i < 100; ++i) {
      bundle->Start();
      bundle->Stop();
    }
    stop = true;
    getter.join();
  }
  registration.Unregister();
  EXPECT_EQ(factory->violations.load(), 0);
  EXPECT_EQ(factory->gets.load(), factory->ungets.load());
}

// Lookups sort what they found by ranking, and read it back, while other
// threads re-rank the same services: the order must come from one reading of
// the rankings, or the sort can walk off the list.
TEST(ConcurrencyTest, LookupsWhileOthersReRankFindEveryServiceOnce) {
  constexpr int kServices = 8;
  constexpr int kThreads = 4;
  constexpr int kRounds = 150000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  auto framework = us::FrameworkFactory().NewFramework();
  framework->Start();
  auto* context = framework->GetBundleContext();
  std::vector<us::ServiceRegistration<Item>> registrations;
  for (int i = 0; i < kServices; ++i) {
    registrations.push_back(context->RegisterService<Item>(std::make_shared<ItemImpl>(),
                                                           {{us::Constants::SERVICE_RANKING, 0}}));
  }

  std::atomic<int> incomplete{0};  // lookups that missed a service or its ranking
  {
    us_test::Watchdog watchdog(std::chrono::seconds(240));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds && std::chrono::steady_clock::now() < deadline; ++i) {
          const int n = t * kRounds + i;
          registrations[n % kServices].SetProperties(
              {{us::Constants::SERVICE_RANKING, n % 2 ? 1000 + n : -1000 - n}});
        }
      });
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds && std::chrono::steady_clock::now() < deadline; ++i) {
          const auto references = context->GetServiceReferences<Item>();
          std::set<std::size_t> services;
          for (const auto& reference : references) services.insert(reference.Hash());
          if (services.size() != static_cast<std::size_t>(kServices)) ++incomplete;
          // Read while SetProperties replaces them.
          if (references.front().GetProperty(us::Constants::SERVICE_RANKING).Empty()) ++incomplete;
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(incomplete.load(), 0);
}

}  // namespace

namespace {

// Looks services up from its destructor: run under a registry lock, that
// lookup would deadlock (the watchdog then fails the test).
class LookingFactory : public us::ServiceFactory {
 public:
  explicit LookingFactory(us::BundleContext* context, std::atomic<int>& destroyed)
      : context_(context), destroyed_(destroyed) {}
  ~LookingFactory() override {
    context_->GetServiceReferences("");
    ++destroyed_;
  }
  us::InterfaceMapConstPtr GetService(us::Bundle*, const us::ServiceRegistrationBase&) override {
    return us::MakeInterfaceMap<Item>(std::make_shared<LookingItem>(context_, destroyed_));
  }
  void UngetService(us::Bundle*, const us::ServiceRegistrationBase& registration,
                    const us::InterfaceMapConstPtr&) override {
    if (withdrawOnUnget) us::ServiceRegistrationBase(registration).Unregister();
  }

  bool withdrawOnUnget = false;

  struct LookingItem : Item {
    LookingItem(us::BundleContext* context, std::atomic<int>& destroyed)
        : context(context), destroyed(destroyed) {}
    ~LookingItem() override {
      context->GetServiceReferences("");
      ++destroyed;
    }
    us::BundleContext* context;
    std::atomic<int>& destroyed;
  };

 private:
  us::BundleContext* context_;
  std::atomic<int>& destroyed_;
};

TEST(ConcurrencyTest, LastReferencesAreDroppedOutsideTheRegistryLock) {
  auto framework = us::FrameworkFactory().NewFramework();
  framework->Start();
  auto* context = framework->GetBundleContext();
  us_test::Watchdog watchdog(std::chrono::seconds(120));
  std::atomic<int> destroyed{0};
  // Only the registry holds the factory: it goes when the service is withdrawn.
  auto registration =
      context->RegisterService<Item>(std::make_shared<LookingFactory>(context, destroyed));
  auto item = context->GetService(registration.GetReference());
  registration.Unregister();
  EXPECT_EQ(destroyed.load(), 1);
  item.reset();
  EXPECT_EQ(destroyed.load(), 2);
  // A plain service held only by the registry and a user handle.
  auto plain = context->RegisterService<Item>(
      std::make_shared<LookingFactory::LookingItem>(context, destroyed));
  auto held = context->GetService(plain.GetReference());
  plain.Unregister();
  held.reset();
  EXPECT_EQ(destroyed.load(), 3);
  // The factory's last holder is the user's handle after the registrant let
  // go; the release that ends the last use drops it.
  auto again = context->RegisterService<Item>(std::make_shared<LookingFactory>(context, destroyed));
  auto use = context->GetService(again.GetReference());
  again.Unregister();
  use.reset();
  EXPECT_EQ(destroyed.load(), 5);
  // Withdrawn from inside its own UngetService: the release that called it
  // holds the last reference.
  auto factory = std::make_shared<LookingFactory>(context, destroyed);
  factory->withdrawOnUnget = true;
  auto inner = context->RegisterService<Item>(factory);
  factory.reset();
  context->GetService(inner.GetReference()).reset();
  EXPECT_EQ(destroyed.load(), 7);
}

}  // namespace
