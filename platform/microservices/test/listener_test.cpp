/*
 * Exercises service listeners: what they may do inside a callback, how they are removed, which
 * events a filter lets through and on which thread they run. Each test gets a fresh framework from
 * the fixture, adds listeners through its context, then registers or changes services and checks
 * what the callbacks recorded. Events are delivered synchronously, so the single-threaded tests
 * can assert right after the call that caused them. The last test uses extra threads to hold a
 * callback open while its listener is being removed.
 */
#include <gtest/gtest.h>
#include <us/usBundleContext.h>
#include <us/usFramework.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Item {
  virtual ~Item() = default;
};
struct ItemImpl : Item {};
struct Side {
  virtual ~Side() = default;
};
struct SideImpl : Side {};

}  // namespace

// These ids are what the objectclass filters in the tests must spell out.
US_DECLARE_SERVICE_INTERFACE(Item, "test.Item/1.0")
US_DECLARE_SERVICE_INTERFACE(Side, "test.Side/1.0")

namespace {

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The framework is started before its context is fetched, and the tests use that context
    // throughout.
    framework->Start();
    context = framework->GetBundleContext();
  }
  std::shared_ptr<us::Framework> framework = us::FrameworkFactory().NewFramework();
  us::BundleContext* context = nullptr;
};

TEST_F(ListenerTest, ListenerMayRegisterGetUngetAndUnregisterFromItsCallback) {
  std::vector<std::string> log;
  // The filter admits Item events only, so registering and withdrawing Side inside the callback
  // does not call this listener again.
  context->AddServiceListener(
      [&](const us::ServiceEvent& event) {
        if (event.GetType() != us::ServiceEvent::REGISTERED) return;
        auto item = context->GetService(event.GetServiceReference<Item>());
        log.push_back(item ? "got item" : "no item");
        auto side = context->RegisterService<Side>(std::make_shared<SideImpl>());
        log.push_back(context->GetServiceReference<Side>() ? "side registered" : "no side");
        // Releases the use taken above; the test later expects the service to have no using
        // bundles.
        item.reset();
        side.Unregister();
        log.push_back(context->GetServiceReference<Side>() ? "side left" : "side gone");
      },
      "(objectclass=test.Item/1.0)");
  auto registration = context->RegisterService<Item>(std::make_shared<ItemImpl>());
  EXPECT_EQ(log, (std::vector<std::string>{"got item", "side registered", "side gone"}));
  EXPECT_TRUE(registration.GetReference().GetUsingBundles().empty());
}

TEST_F(ListenerTest, ListenerRemovingItselfIsNotCalledAgain) {
  int calls = 0;
  us::ListenerToken token;
  // The callback reads token by reference. It is already assigned by then, because the first event
  // comes only with the registration below.
  token = context->AddServiceListener([&](const us::ServiceEvent&) {
    ++calls;
    context->RemoveListener(std::move(token));
  });
  context->RegisterService<Item>(std::make_shared<ItemImpl>());
  // Would raise calls to 2 if the removal from inside the callback had not taken effect.
  context->RegisterService<Item>(std::make_shared<ItemImpl>());
  EXPECT_EQ(calls, 1);
}

struct Receiver {
  void changed(const us::ServiceEvent& event) { types.push_back(event.GetType()); }
  std::vector<us::ServiceEvent::Type> types;
};

TEST_F(ListenerTest, MemberAndDataKeyedListenersAreRemovedByTheirKeys) {
  Receiver receiver;
  // The object together with the member pointer is the key for the later removal, so no token is
  // kept.
  context->AddServiceListener(&receiver, &Receiver::changed, "(objectclass=test.Item/1.0)");
  int keyed = 0;
  // Kept in a variable because the removal passes the same callable and data pointer again.
  auto callable = [&keyed](const us::ServiceEvent&) { ++keyed; };
  context->AddServiceListener(callable, &keyed, "(objectclass=test.Item/1.0)");
  context->RegisterService<Item>(std::make_shared<ItemImpl>());
  context->RemoveServiceListener(&receiver, &Receiver::changed);
  context->RemoveServiceListener(callable, &keyed);
  context->RegisterService<Item>(std::make_shared<ItemImpl>());
  // One entry shows two things: dropping the registration handle sent no UNREGISTERING, and the
  // second registration came after the removal.
  EXPECT_EQ(receiver.types, std::vector<us::ServiceEvent::Type>{us::ServiceEvent::REGISTERED});
  EXPECT_EQ(keyed, 1);
}

TEST_F(ListenerTest, ModificationThatLeavesTheFilterSendsEndMatch) {
  std::vector<us::ServiceEvent::Type> types;
  context->AddServiceListener([&](const us::ServiceEvent& e) { types.push_back(e.GetType()); },
                              "(color=red)");
  auto registration =
      context->RegisterService<Item>(std::make_shared<ItemImpl>(), {{"color", std::string("red")}});
  registration.SetProperties({{"color", std::string("red")}, {"size", 2}});
  registration.SetProperties({{"color", std::string("blue")}});
  registration.SetProperties({{"color", std::string("green")}});
  registration.SetProperties({{"color", std::string("red")}});
  registration.Unregister();
  // Red to red with a size gives MODIFIED, red to blue gives MODIFIED_ENDMATCH, blue to green
  // gives nothing as neither matches, and green to red gives MODIFIED, not REGISTERED.
  // Unregistering while red then gives the last entry.
  EXPECT_EQ(types, (std::vector<us::ServiceEvent::Type>{
                       us::ServiceEvent::REGISTERED, us::ServiceEvent::MODIFIED,
                       us::ServiceEvent::MODIFIED_ENDMATCH, us::ServiceEvent::MODIFIED,
                       us::ServiceEvent::UNREGISTERING}));
}

TEST_F(ListenerTest, UnregisteringListenerCanStillGetTheService) {
  bool got = false;
  context->AddServiceListener([&](const us::ServiceEvent& e) {
    // Without this check the earlier REGISTERED event would set got and hide a failure.
    if (e.GetType() == us::ServiceEvent::UNREGISTERING) {
      got = static_cast<bool>(context->GetService(e.GetServiceReference<Item>()));
    }
  });
  context->RegisterService<Item>(std::make_shared<ItemImpl>()).Unregister();
  EXPECT_TRUE(got);
}

TEST_F(ListenerTest, EventsArriveOnTheThreadThatCausedThem) {
  std::thread::id seen;
  context->AddServiceListener([&](const us::ServiceEvent&) { seen = std::this_thread::get_id(); });
  std::thread::id registrar;
  // The join orders the writes to seen and registrar before the comparison, so neither needs a
  // lock.
  std::thread([&] {
    registrar = std::this_thread::get_id();
    context->RegisterService<Item>(std::make_shared<ItemImpl>());
  }).join();
  EXPECT_EQ(seen, registrar);
}

// The registrar's thread is parked inside the callback until release is set. Meanwhile the remover
// asks for the listener's removal and notes, as soon as that call returns, whether the callback
// had got to its end.
TEST_F(ListenerTest, RemovalWaitsForACallRunningOnAnotherThread) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  // Atomic because the remover reads it without holding m.
  std::atomic<bool> listenerReturned{false};
  auto token = context->AddServiceListener([&](const us::ServiceEvent&) {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    listenerReturned = true;
  });
  std::thread registrar([&] { context->RegisterService<Item>(std::make_shared<ItemImpl>()); });
  {
    std::unique_lock<std::mutex> lock(m);
    // Removal must start only once the callback is running, or there would be no call to wait for.
    cv.wait(lock, [&] { return entered; });
  }
  bool returnedBeforeRemovalEnded = false;
  std::thread remover([&] {
    context->RemoveListener(std::move(token));
    returnedBeforeRemovalEnded = listenerReturned.load();
  });
  // Gives the remover time to reach its wait; the outcome asserted below does
  // not depend on the time, only how likely a missing wait is to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  // Joining the remover makes its write to the plain bool visible to the check below.
  remover.join();
  registrar.join();
  EXPECT_TRUE(returnedBeforeRemovalEnded);
}

}  // namespace
