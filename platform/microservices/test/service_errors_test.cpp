/*
 * Misuses the service registry in many ways and checks both the error reported and that nothing is
 * left behind: no service, no event, no use count. The fixture starts a framework and lends its
 * context to the tests, which register Shape services directly or through factories that fail or
 * call back into the framework. Refused calls throw, whereas a service that is gone or that its
 * factory could not make comes back as an empty pointer. The last test stands apart and checks the
 * Any value type without a framework.
 */
#include <gtest/gtest.h>
#include <us/usBundleContext.h>
#include <us/usConstants.h>
#include <us/usFramework.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct Shape {
  virtual ~Shape() = default;
};
// Never registered successfully here; it serves as the interface that a service does not have.
struct Other {
  virtual ~Other() = default;
};
struct Square : Shape {};
struct OtherImpl : Other {};

}  // namespace

// These ids are the strings that the registry shows in the object class property and in its error
// messages.
US_DECLARE_SERVICE_INTERFACE(Shape, "test.Shape/1.0")
US_DECLARE_SERVICE_INTERFACE(Other, "test.Other/1.0")

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with a registry of
// its own.
class ServiceErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework->Start();
    context = framework->GetBundleContext();
  }
  std::size_t serviceCount() { return context->GetServiceReferences("").size(); }
  std::shared_ptr<us::Framework> framework = us::FrameworkFactory().NewFramework();
  // Borrowed from the framework and null until SetUp has run.
  us::BundleContext* context = nullptr;
};

TEST_F(ServiceErrorsTest, RefusedRegistrationsLeaveTheRegistryUnchanged) {
  // Not empty, yet its one key only marks a factory, so there is no interface to register under.
  auto factoryOnly = std::make_shared<us::InterfaceMap>();
  (*factoryOnly)[us::FACTORY_INTERFACE_ID] = nullptr;
  auto nullObject = std::make_shared<us::InterfaceMap>();
  (*nullObject)["test.Shape/1.0"] = nullptr;
  auto emptyId = std::make_shared<us::InterfaceMap>();
  (*emptyId)[""] = std::make_shared<Square>();
  // A copy of the bad map with a good entry added: one valid interface does not make up for an
  // invalid one.
  auto emptyIdBeside = std::make_shared<us::InterfaceMap>(*emptyId);
  (*emptyIdBeside)["test.Shape/1.0"] = std::make_shared<Square>();
  struct Case {
    us::InterfaceMapConstPtr map;
    us::ServiceProperties props;
    // The expected start of the message. The one about case variants goes on after the colon, so
    // only this many characters are compared.
    std::string message;
  } cases[] = {
      {nullptr, {}, "Can't register empty InterfaceMap as a service"},
      {std::make_shared<us::InterfaceMap>(), {}, "Can't register empty InterfaceMap as a service"},
      {factoryOnly, {}, "The interface map names no interface to register the service under"},
      {nullObject, {}, "Can't register a null service object for interface test.Shape/1.0"},
      {emptyId, {}, "Can't register a service under an empty interface id"},
      {emptyIdBeside, {}, "Can't register a service under an empty interface id"},
      {us::MakeInterfaceMap<Shape>(std::make_shared<Square>()),
       {{"Key", 1}, {"kEY", 2}},
       "The properties contain case variants of the same key name: "},
  };
  int events = 0;
  // Added before the loop and without a filter, so a registration that was announced and then
  // rolled back would be counted too.
  context->AddServiceListener([&](const us::ServiceEvent&) { ++events; });
  for (const auto& c : cases) {
    try {
      context->RegisterService(c.map, c.props);
      ADD_FAILURE() << c.message << ": registered";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
  EXPECT_EQ(serviceCount(), 0u);
  EXPECT_EQ(events, 0);
}

TEST_F(ServiceErrorsTest, NullFactoryIsRefusedWhenTheMapIsMade) {
  try {
    // The braces matter: with parentheses this line would declare a function, and nothing would be
    // constructed or thrown.
    us::MakeInterfaceMap<Shape> map{std::shared_ptr<us::ServiceFactory>()};
    FAIL() << "no exception";
  } catch (const us::ServiceException& e) {
    EXPECT_STREQ(e.what(), "The service factory argument must not be NULL.");
    EXPECT_EQ(e.GetType(), us::ServiceException::UNSPECIFIED);
  }
}

TEST_F(ServiceErrorsTest, UnknownInterfaceAndInvalidReference) {
  auto registration = context->RegisterService<Shape>(std::make_shared<Square>());
  EXPECT_FALSE(context->GetServiceReference<Other>());
  EXPECT_TRUE(context->GetServiceReferences<Other>().empty());
  // Converting a reference to an interface the service lacks gives an invalid reference, whereas
  // asking the registration for that interface by id throws.
  EXPECT_FALSE(us::ServiceReference<Other>(registration.GetReference()));
  EXPECT_THROW(registration.GetReference("test.Other/1.0"), us::ServiceException);
  try {
    context->GetService(us::ServiceReference<Shape>());
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The service reference is invalid (default constructed)");
  }
}

TEST_F(ServiceErrorsTest, UnregisteredReferenceYieldsNoServiceAndHandlesFail) {
  auto registration = context->RegisterService<Shape>(std::make_shared<Square>());
  auto reference = registration.GetReference();
  registration.Unregister();
  // A reference to a withdrawn service is no error: the lookup gives an empty pointer. An invalid,
  // default constructed reference throws instead.
  EXPECT_FALSE(context->GetService(reference));
  EXPECT_EQ(reference.GetBundle(), nullptr);
  // The properties can still be read through the reference after the service is gone.
  EXPECT_EQ(reference.GetProperty(us::Constants::OBJECTCLASS).ToString(), "[test.Shape/1.0]");
  try {
    registration.GetReference();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "The service has been unregistered");
  }
  EXPECT_THROW(registration.SetProperties({}), std::logic_error);
  try {
    // A registration that never stood for a service reports a different error from one whose
    // service was withdrawn.
    us::ServiceRegistrationU().Unregister();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "ServiceRegistrationBase object invalid");
  }
}

TEST_F(ServiceErrorsTest, MalformedListenerFilterAddsNothing) {
  int calls = 0;
  // The filter lacks its closing parenthesis, so it is refused before the listener is added.
  EXPECT_THROW(context->AddServiceListener([&](const us::ServiceEvent&) { ++calls; }, "(a=1"),
               std::invalid_argument);
  EXPECT_THROW(context->GetServiceReferences("", "nonsense"), std::invalid_argument);
  // A listener added in spite of the bad filter would be told of this registration and raise calls
  // above 0.
  context->RegisterService<Shape>(std::make_shared<Square>());
  EXPECT_EQ(calls, 0);
}

TEST_F(ServiceErrorsTest, StoppedContextRefusesWork) {
  framework->Stop();
  try {
    context->RegisterService<Shape>(std::make_shared<Square>());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The bundle context is no longer valid");
  }
}

// A factory whose GetService fails in one of three ways, or succeeds.
class FlakyFactory : public us::ServiceFactory {
 public:
  enum Mode { Throw, Empty, WrongInterface, Work };
  us::InterfaceMapConstPtr GetService(us::Bundle*, const us::ServiceRegistrationBase&) override {
    // Counted before the mode is looked at, so failed attempts are included.
    ++gets;
    switch (mode) {
      case Throw:
        throw std::runtime_error("boom");
      case Empty:
        return nullptr;
      case WrongInterface:
        return us::MakeInterfaceMap<Other>(std::make_shared<OtherImpl>());
      case Work:
        break;
    }
    return us::MakeInterfaceMap<Shape>(std::make_shared<Square>());
  }
  void UngetService(us::Bundle*, const us::ServiceRegistrationBase&,
                    const us::InterfaceMapConstPtr&) override {
    ++ungets;
  }
  // Can be changed between calls, which lets one registered factory go through the failures and
  // then work.
  Mode mode = Throw;
  int gets = 0;
  int ungets = 0;
};

TEST_F(ServiceErrorsTest, FailingFactoryYieldsEmptyServiceOneErrorLineAndIntactCounts) {
  auto factory = std::make_shared<FlakyFactory>();
  auto registration = context->RegisterService<Shape>(factory);
  auto reference = registration.GetReference();
  // The id is read from the service because the registry assigns it. With an id of 7 the line
  // would end in " (service 7, bundle system_bundle)" and a line break.
  const std::string suffix = " (service " +
                             reference.GetProperty(us::Constants::SERVICE_ID).ToString() +
                             ", bundle system_bundle)\n";
  const struct {
    FlakyFactory::Mode mode;
    std::string line;
  } cases[] = {
      {FlakyFactory::Throw, "ServiceFactory threw an exception: boom"},
      {FlakyFactory::Empty,
       "ServiceFactory produced an object that did not implement: test.Shape/1.0"},
      {FlakyFactory::WrongInterface,
       "ServiceFactory produced an object that did not implement: test.Shape/1.0"},
  };
  for (const auto& c : cases) {
    factory->mode = c.mode;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(context->GetService(reference));
    // Compared whole, so a second line of error output would fail the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line + suffix);
    // A failed attempt must not leave the bundle listed as a user of the service.
    EXPECT_TRUE(reference.GetUsingBundles().empty());
  }
  // One call for each of the three cases: a failure is not remembered, so the next request asks
  // the factory again.
  EXPECT_EQ(factory->gets, 3);
  EXPECT_EQ(factory->ungets, 0);
  factory->mode = FlakyFactory::Work;
  auto service = context->GetService(reference);
  EXPECT_TRUE(service);
  EXPECT_EQ(factory->gets, 4);
  // Drops the last handle, which ends the bundle's use and makes the framework call UngetService.
  service.reset();
  EXPECT_EQ(factory->ungets, 1);
}

// Asks the framework for its own service from inside GetService.
class RecursiveFactory : public us::ServiceFactory {
 public:
  us::InterfaceMapConstPtr GetService(us::Bundle* bundle,
                                      const us::ServiceRegistrationBase& r) override {
    // The outer request for this service is still running here, so the same bundle asks for it a
    // second time before the first answer exists.
    inner = bundle->GetBundleContext()->GetService(r.GetReference());
    return us::MakeInterfaceMap<Shape>(std::make_shared<Square>());
  }
  void UngetService(us::Bundle*, const us::ServiceRegistrationBase&,
                    const us::InterfaceMapConstPtr&) override {}
  std::shared_ptr<void> inner;
};

TEST_F(ServiceErrorsTest, FactoryAskingForItsOwnServiceGetsNothingInsteadOfDeadlocking) {
  auto factory = std::make_shared<RecursiveFactory>();
  auto registration = context->RegisterService<Shape>(factory);
  ::testing::internal::CaptureStderr();
  auto service = context->GetService(registration.GetReference());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Only the nested request fails; the outer one still gets its Square.
  EXPECT_TRUE(service);
  EXPECT_FALSE(factory->inner);
  EXPECT_NE(err.find("ServiceFactory recursion"), std::string::npos) << err;
}

TEST(AnyTest, TextFormsAndCasts) {
  EXPECT_EQ(us::Any(std::string("x")).ToString(), "x");
  EXPECT_EQ(us::Any(42).ToString(), "42");
  EXPECT_EQ(us::Any(true).ToString(), "true");
  EXPECT_EQ(us::Any(std::vector<std::string>{"a", "b"}).ToString(), "[a,b]");
  EXPECT_EQ(us::Any(us::AnyMap{{"k", 1}, {"l", std::string("v")}}).ToString(), "{k : 1, l : v}");
  // The text form leaves strings bare, while JSON quotes them and escapes the inner quote, so v"
  // becomes "v\"".
  EXPECT_EQ(us::Any(us::AnyMap{{"k", std::string("v\"")}}).ToJSON(), "{\"k\":\"v\\\"\"}");
  EXPECT_EQ(us::Any().ToString(), "");
  EXPECT_TRUE(us::Any().Empty());
  us::Any number(7);
  EXPECT_EQ(us::any_cast<int>(number), 7);
  // The pointer form answers a type mismatch with null, and an int is not widened to long. The
  // value form below throws instead.
  EXPECT_EQ(us::any_cast<long>(&number), nullptr);
  try {
    us::any_cast<std::string>(number);
    FAIL() << "no exception";
  } catch (const us::BadAnyCastException& e) {
    // The type names are spelled as GNU libstdc++ gives them, so this text depends on the standard
    // library in use.
    EXPECT_STREQ(e.what(),
                 "any_cast: the Any holds int, not std::__cxx11::basic_string<char, "
                 "std::char_traits<char>, std::allocator<char> >");
  }
}

}  // namespace
