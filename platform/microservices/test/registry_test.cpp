/*
 * Covers the normal life of a service in the registry: registering, finding by interface and
 * filter, getting, releasing, modifying and withdrawing. The fixture starts a new framework for
 * each test and registers simple objects through its context. A service handle counts as a use by
 * the bundle whose context fetched it, and resetting the last such handle ends that use. The
 * factory tests build on this by counting how often the factory is asked and given its object
 * back, with one bundle and then with two.
 */
#include <gtest/gtest.h>
#include <us/usBundleContext.h>
#include <us/usConstants.h>
#include <us/usFramework.h>
#include <us/usLDAPFilter.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Greeter {
  virtual ~Greeter() = default;
  virtual std::string greet() const = 0;
};
struct Counter {
  virtual ~Counter() = default;
  virtual int next() = 0;
};

}  // namespace

US_DECLARE_SERVICE_INTERFACE(Greeter, "test.Greeter/1.0")
US_DECLARE_SERVICE_INTERFACE(Counter, "test.Counter/1.0")

namespace {

// Has two separate interface bases, so one object can be registered under both ids and its Greeter
// and Counter pointers differ.
struct Hello : Greeter, Counter {
  explicit Hello(std::string text = "hello") : text(std::move(text)) {}
  std::string greet() const override { return text; }
  int next() override { return ++n; }
  std::string text;
  int n = 0;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework = us::FrameworkFactory().NewFramework();
    framework->Start();
    context = framework->GetBundleContext();
  }
  // Registers under Greeter alone, although Hello is a Counter too. It goes through an explicit
  // interface map, so the caller gets the untyped registration handle.
  us::ServiceRegistrationU registerHello(const std::string& text,
                                         us::ServiceProperties props = {}) {
    auto impl = std::make_shared<Hello>(text);
    us::InterfaceMapConstPtr map = us::MakeInterfaceMap<Greeter>(impl);
    return context->RegisterService(map, props);
  }
  std::shared_ptr<us::Framework> framework;
  us::BundleContext* context = nullptr;
};

TEST_F(RegistryTest, RegisteredServiceIsFoundAndGot) {
  auto reg = registerHello("hi");
  auto ref = context->GetServiceReference<Greeter>();
  ASSERT_TRUE(ref);
  auto greeter = context->GetService(ref);
  ASSERT_TRUE(greeter);
  EXPECT_EQ(greeter->greet(), "hi");
  EXPECT_EQ(ref.GetInterfaceId(), "test.Greeter/1.0");
  EXPECT_EQ(us::any_cast<std::vector<std::string>>(ref.GetProperty(us::Constants::OBJECTCLASS)),
            std::vector<std::string>{"test.Greeter/1.0"});
  EXPECT_EQ(ref.GetProperty(us::Constants::SERVICE_SCOPE).ToString(), "singleton");
  // The framework is itself a bundle, and its context did the get, so it is listed as the user.
  EXPECT_EQ(ref.GetUsingBundles(), std::vector<us::Bundle*>{framework.get()});
  // Dropping the handle is the whole release; there is no separate unget call.
  greeter.reset();
  EXPECT_TRUE(ref.GetUsingBundles().empty());
}

TEST_F(RegistryTest, FilterSelectsByPropertyAndRankingOrders) {
  auto a = registerHello("a", {{"color", std::string("red")}, {"service.ranking", 1}});
  // The key is spelled Color here and COLOR in the filter; lookup ignores case, so b is left out
  // for its value and not for its spelling.
  auto b = registerHello("b", {{"Color", std::string("blue")}, {"service.ranking", 5}});
  auto c = registerHello("c", {{"color", std::string("red")}, {"service.ranking", 5}});
  auto refs = context->GetServiceReferences<Greeter>("(COLOR=red)");
  ASSERT_EQ(refs.size(), 2u);
  // Results come highest ranking first: c with 5 before a with 1, although a was registered
  // earlier.
  EXPECT_EQ(context->GetService(refs[0])->greet(), "c");
  EXPECT_EQ(context->GetService(refs[1])->greet(), "a");
  // b and c share ranking 5; b has the lower id.
  EXPECT_EQ(context->GetService(context->GetServiceReference<Greeter>())->greet(), "b");
}

TEST_F(RegistryTest, UnregisterTwiceFails) {
  auto reg = registerHello("x");
  reg.Unregister();
  EXPECT_FALSE(context->GetServiceReference<Greeter>());
  try {
    // A second withdrawal is an error for the caller, not a silent no-op.
    reg.Unregister();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Service already unregistered.");
  }
}

TEST_F(RegistryTest, ListenerSeesRegisteredModifiedUnregistering) {
  std::vector<us::ServiceEvent::Type> seen;
  auto token =
      context->AddServiceListener([&](const us::ServiceEvent& e) { seen.push_back(e.GetType()); },
                                  "(objectclass=test.Greeter/1.0)");
  auto reg = registerHello("x");
  // The new properties do not mention objectclass, yet the listener's filter still matches,
  // because the framework keeps that key itself.
  reg.SetProperties({{"k", 1}});
  reg.Unregister();
  EXPECT_EQ(seen, (std::vector<us::ServiceEvent::Type>{us::ServiceEvent::REGISTERED,
                                                       us::ServiceEvent::MODIFIED,
                                                       us::ServiceEvent::UNREGISTERING}));
  context->RemoveListener(std::move(token));
  registerHello("y");
  // Still the three earlier events; the registration of y came after the listener was removed.
  EXPECT_EQ(seen.size(), 3u);
}

class CountingFactory : public us::ServiceFactory {
 public:
  us::InterfaceMapConstPtr GetService(us::Bundle*, const us::ServiceRegistrationBase&) override {
    ++gets;
    // A new object for each call, so comparing pointers shows whether the factory was asked again.
    return us::MakeInterfaceMap<Greeter>(std::make_shared<Hello>("made"));
  }
  void UngetService(us::Bundle*, const us::ServiceRegistrationBase&,
                    const us::InterfaceMapConstPtr&) override {
    ++ungets;
  }
  int gets = 0;
  int ungets = 0;
};

TEST_F(RegistryTest, FactoryIsAskedOncePerBundleAndGivenBackOnLastRelease) {
  auto factory = std::make_shared<CountingFactory>();
  us::InterfaceMapConstPtr map = us::MakeInterfaceMap<Greeter>(factory);
  auto reg = context->RegisterService(map);
  auto ref = context->GetServiceReference<Greeter>();
  EXPECT_EQ(ref.GetProperty(us::Constants::SERVICE_SCOPE).ToString(), "bundle");
  auto first = context->GetService(ref);
  auto second = context->GetService(ref);
  // The second get is served from the object already made for this bundle; the factory is not
  // called.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(factory->gets, 1);
  first.reset();
  // The second handle still counts as a use, so the object is not given back yet.
  EXPECT_EQ(factory->ungets, 0);
  second.reset();
  EXPECT_EQ(factory->ungets, 1);
  auto third = context->GetService(ref);
  EXPECT_EQ(factory->gets, 2);
  reg.Unregister();
  // Withdrawing the service gives the object back even though third still points to it. Resetting
  // third afterwards must not give it back a second time.
  EXPECT_EQ(factory->ungets, 2);
  third.reset();
  EXPECT_EQ(factory->ungets, 2);
}

TEST_F(RegistryTest, OneObjectServesEachInterfaceItIsRegisteredUnder) {
  auto impl = std::make_shared<Hello>("both");
  auto registration = context->RegisterService<Greeter, Counter>(impl);
  auto greeter = context->GetService(context->GetServiceReference<Greeter>());
  auto counter = context->GetService(context->GetServiceReference<Counter>());
  // The casts pick the matching base inside Hello; the two base addresses differ, so comparing
  // with the raw object pointer would not do.
  EXPECT_EQ(greeter.get(), static_cast<Greeter*>(impl.get()));
  EXPECT_EQ(counter.get(), static_cast<Counter*>(impl.get()));
  EXPECT_EQ(counter->next(), 1);
  // Counter comes first although Greeter is named first in the call, so the list does not follow
  // the template arguments.
  EXPECT_EQ(registration.GetReference().GetProperty(us::Constants::OBJECTCLASS).ToString(),
            "[test.Counter/1.0,test.Greeter/1.0]");
  // An untyped reference yields the whole interface map instead of a single interface pointer.
  auto map = context->GetService(us::ServiceReferenceU(registration.GetReference()));
  EXPECT_EQ(us::ExtractInterface<Counter>(map).get(), counter.get());
}

TEST_F(RegistryTest, ServiceIdsIncreaseAndAreNeverReused) {
  // Starting from 0 means that the first id has to be at least 1.
  long last = 0;
  for (int i = 0; i < 5; ++i) {
    auto registration = registerHello("x");
    // any_cast needs the exact type, so the id must be stored as long. The upper-case key again
    // relies on lookup ignoring case.
    const long id = us::any_cast<long>(registration.GetReference().GetProperty("SERVICE.ID"));
    EXPECT_GT(id, last);
    last = id;
    // Withdrawing in each round gives the registry the chance to hand out the same id again, which
    // the next round would notice.
    registration.Unregister();
  }
}

TEST_F(RegistryTest, FrameworkKeysCannotBeOverriddenByTheRegistrant) {
  auto registration =
      registerHello("x", {{"objectClass", std::string("fake")}, {"service.id", 99L}});
  auto reference = registration.GetReference();
  EXPECT_EQ(reference.GetProperty(us::Constants::OBJECTCLASS).ToString(), "[test.Greeter/1.0]");
  EXPECT_NE(us::any_cast<long>(reference.GetProperty(us::Constants::SERVICE_ID)), 99L);
  registration.SetProperties({{"service.scope", std::string("prototype")}});
  EXPECT_EQ(reference.GetProperty(us::Constants::SERVICE_SCOPE).ToString(), "singleton");
}

TEST_F(RegistryTest, FactoryIsAskedOncePerRequestingBundle) {
  // A second bundle is needed because uses are kept per bundle; its context makes the gets below
  // count separately from the framework's.
  us::Bundle* bundle = context->InstallBundles(US_TEST_BUNDLE).front();
  bundle->Start();
  auto factory = std::make_shared<CountingFactory>();
  auto registration = context->RegisterService<Greeter>(factory);
  auto reference = registration.GetReference();
  auto mine = context->GetService(reference);
  auto theirs = bundle->GetBundleContext()->GetService(reference);
  auto theirsAgain = bundle->GetBundleContext()->GetService(reference);
  // Three gets but two requests to the factory: one for the framework, and one shared by both gets
  // of the test bundle.
  EXPECT_EQ(factory->gets, 2);
  EXPECT_NE(mine.get(), theirs.get());
  EXPECT_EQ(theirs.get(), theirsAgain.get());
  EXPECT_EQ(reference.GetUsingBundles().size(), 2u);
  // Stopping the bundle gives back what it holds, though it still has the
  // pointers; releasing them later changes nothing.
  bundle->Stop();
  // Only the test bundle's object is returned; the framework still holds mine, as the last check
  // shows.
  EXPECT_EQ(factory->ungets, 1);
  theirs.reset();
  theirsAgain.reset();
  EXPECT_EQ(factory->ungets, 1);
  EXPECT_EQ(reference.GetUsingBundles(), std::vector<us::Bundle*>{framework.get()});
}

}  // namespace
