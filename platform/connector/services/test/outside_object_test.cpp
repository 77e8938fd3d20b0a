#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "connector/connector_impl2.h"
#include "connector/jni_native_bridge/native_bridge.h"
#include "connector/json/json_serializer_impl.h"
#include "connector/stand_in/outside_classes.h"
#include "connector/stand_in/recorder.h"

namespace {

namespace rec = connector::stand_in::recorder;
using connector::administration::Administration;
using connector::administration::AdministrationImpl;
using connector::configuration::Configuration;
using connector::configuration::ConfigurationCommandProvider;
using connector::configuration::ConfigurationImpl;

class OutsideObjectTest : public ::testing::Test {
 protected:
  // Both calls are needed: one disarms failures that were set up earlier, the other drops recorded
  // lines and restarts the numbering the expectations rely on.
  void SetUp() override {
    rec::clearFailures();
    rec::reset();
  }
  // A test may end early with a failure still armed; disarming it here keeps it from firing in a
  // later test.
  void TearDown() override { rec::clearFailures(); }
};

// The generated constructor is the row's signature and nothing else.
static_assert(std::is_constructible_v<ConfigurationCommandProvider, std::shared_ptr<Configuration>,
                                      std::shared_ptr<Administration>>);
// Pointers to the implementations must be accepted too, through the implicit conversion of
// shared_ptr from derived to base.
static_assert(
    std::is_constructible_v<ConfigurationCommandProvider, std::shared_ptr<ConfigurationImpl>,
                            std::shared_ptr<AdministrationImpl>>);
// Swapped arguments must not compile, which proves that the parameter order is part of the
// signature and that neither interface pointer converts to the other.
static_assert(
    !std::is_constructible_v<ConfigurationCommandProvider, std::shared_ptr<Administration>,
                             std::shared_ptr<Configuration>>);
// The second parameter has no default, so leaving it out is an error rather than a silent null.
static_assert(
    !std::is_constructible_v<ConfigurationCommandProvider, std::shared_ptr<Configuration>>);
static_assert(!std::is_constructible_v<AdministrationImpl, std::string>);
// The alias is a function type, so this compares the exact parameter types and their order, where
// the checks above would also accept convertible types.
static_assert(
    std::is_same_v<ConfigurationCommandProvider::Signature,
                   void(std::shared_ptr<Configuration>, std::shared_ptr<Administration>)>);

TEST_F(OutsideObjectTest, ConstructionNamesArgumentsAndReleaseFollowsTheLastHolder) {
  auto administration = std::make_shared<AdministrationImpl>();
  auto configuration = std::make_shared<ConfigurationImpl>();
  auto command = std::make_shared<ConfigurationCommandProvider>(configuration, administration);
  auto second = std::make_shared<ConfigurationCommandProvider>(nullptr, administration);
  // A weak pointer observes the object without adding a holder, so the expiry checks below measure
  // only the providers' ownership.
  std::weak_ptr<AdministrationImpl> watched = administration;
  administration.reset();
  configuration.reset();
  EXPECT_FALSE(watched.expired()) << "held by the command providers it was built into";
  // Releasing the first provider also ends the configuration, which has no other holder, but the
  // administration lives on in the second one. That is why the expected release lines run provider
  // 1, configuration, provider 2, administration.
  command.reset();
  second.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(rec::lines(),
            (std::vector<std::string>{
                "construct connector::administration::AdministrationImpl#1()",
                "construct connector::configuration::ConfigurationImpl#1()",
                "construct connector::configuration::ConfigurationCommandProvider#1("
                "connector::configuration::ConfigurationImpl#1, "
                "connector::administration::AdministrationImpl#1)",
                "construct connector::configuration::ConfigurationCommandProvider#2(null, "
                "connector::administration::AdministrationImpl#1)",
                "release connector::configuration::ConfigurationCommandProvider#1",
                "release connector::configuration::ConfigurationImpl#1",
                "release connector::configuration::ConfigurationCommandProvider#2",
                "release connector::administration::AdministrationImpl#1",
            }));
}

TEST_F(OutsideObjectTest, ArmedFailureThrowsOnTheNthConstructionAndRecordsNothing) {
  // The count is relative to this call: with 2, the first construction succeeds and the second
  // throws.
  rec::failNextConstruction("connector::administration::AdministrationImpl", 2);
  AdministrationImpl first;
  try {
    AdministrationImpl second;
    FAIL() << "the second construction should throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "connector::administration::AdministrationImpl construction failed");
  }
  AdministrationImpl third;  // the failure fires once
  // The failed attempt uses up no number: the third object is recorded as #2, and no line exists
  // for the one that threw.
  EXPECT_EQ(rec::linesStartingWith("construct"),
            (std::vector<std::string>{
                "construct connector::administration::AdministrationImpl#1()",
                "construct connector::administration::AdministrationImpl#2()",
            }));
  // The two live objects are first and third; the one whose constructor threw was never counted.
  EXPECT_EQ(rec::liveObjects().size(), 2u);
}

TEST_F(OutsideObjectTest, LiveObjectsGiveWeakPointersThatExpireWithTheirObjects) {
  auto kept = std::make_shared<AdministrationImpl>();
  auto dropped = std::make_shared<connector::json::JsonSerializerImpl>();
  // The entries come in order of construction and hold only weak witnesses, so keeping this vector
  // does not keep the objects alive.
  std::vector<connector::stand_in::LiveObject> live = rec::liveObjects();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].identity, "connector::administration::AdministrationImpl#1");
  EXPECT_EQ(live[1].identity, "connector::json::JsonSerializerImpl#1");
  dropped.reset();
  EXPECT_FALSE(live[0].witness.expired());
  EXPECT_TRUE(live[1].witness.expired());
}

TEST_F(OutsideObjectTest, GeneratedProvidersAnswerEveryMessageWithAFailure) {
  auto serializer = std::make_shared<connector::json::JsonSerializerImpl>();
  auto untyped = std::make_shared<connector::json::JsonSerializerServiceProvider>(serializer);
  auto typed = std::make_shared<connector::json::JsonDeserializerServiceProvider>(serializer);
  // The variable hides the namespace of the same name, yet connector:: still works below, because
  // lookup before :: ignores variables.
  auto connector = std::make_shared<connector::ConnectorImpl2>("default");
  connector->addServiceProvider("a", untyped);
  connector->addServiceProvider("b", typed);
  auto viaUntyped = connector->handle(
      std::make_unique<connector::json::OpaqueMessage>("t", nullptr), connector::Address("a"));
  // The refusal arrives through the future: handle returns normally and get rethrows the error.
  EXPECT_THROW(viaUntyped.get(), std::runtime_error);
  auto viaTyped = connector->handle(std::make_unique<connector::json::OpaqueMessage>("t", nullptr),
                                    connector::Address("b"));
  try {
    viaTyped.get();
    FAIL() << "the typed stand-in refuses its request";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Not served by the stand-in.");
  }
  EXPECT_TRUE(connector->removeServiceProvider("a"));
  EXPECT_EQ(rec::linesStartingWith("add"),
            (std::vector<std::string>{
                "add a connector::json::JsonSerializerServiceProvider#1",
                "add b connector::json::JsonDeserializerServiceProvider#1",
            }));
  EXPECT_EQ(rec::linesStartingWith("remove"), std::vector<std::string>{"remove a"});
  // A string argument is recorded in quotes, unlike the identities of objects.
  EXPECT_EQ(rec::linesStartingWith("construct connector::ConnectorImpl2"),
            std::vector<std::string>{"construct connector::ConnectorImpl2#1(\"default\")"});
}

TEST_F(OutsideObjectTest, NativeBridgeHoldsWhatItIsGivenAndRecordsEachCall) {
  auto connector = std::make_shared<connector::ConnectorImpl2>("default");
  connector::jni_native_bridge::setConnector(connector);
  EXPECT_EQ(connector::jni_native_bridge::getConnector(), connector);
  // Setting null replaces the held connector, so the bridge does not carry it beyond this test.
  connector::jni_native_bridge::setConnector(nullptr);
  connector::jni_native_bridge::setJavaConverter(nullptr);
  EXPECT_EQ(connector::jni_native_bridge::getConnector(), nullptr);
  // The getConnector calls above add no line here; only the setters show up, with null written for
  // an empty pointer.
  EXPECT_EQ(rec::linesStartingWith("call"),
            (std::vector<std::string>{
                "call connector::jni_native_bridge::setConnector(connector::ConnectorImpl2#1)",
                "call connector::jni_native_bridge::setConnector(null)",
                "call connector::jni_native_bridge::setJavaConverter(null)",
            }));
}

}  // namespace
