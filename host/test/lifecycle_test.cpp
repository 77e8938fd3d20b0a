/*
 * Follows the connector through start, stop, failure and shutdown, and judges it from outside by
 * the recorder's lines, the objects still alive, the host's log and reference counts. Most tests
 * start and stop through the built-ins and then compare what was recorded since the last reset, so
 * where a test clears the log or the record decides what it counts. Tables vary the session state,
 * the log mask and the step at which a stop fails. The shutdown case needs a process of its own,
 * and the last test calls built-ins from several threads at once.
 */
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "connector/jni_native_bridge/native_bridge.h"
#include "host_fixture.h"
#include "services/shutdown.h"

namespace host_test {
namespace {

// Counts over the whole record since the last reset, so a test that starts twice sees both starts
// added up.
std::size_t countLines(const std::string& prefix) { return rec::linesStartingWith(prefix).size(); }

// The lines of a whole start and stop that concern the core objects, and
// every outside call: what is built from what, what is added, and the stop's
// order (providers in address order, the bridge detached, slots emptied in
// release order with each object going when its last holder lets go, which
// for most core objects is a later group's object; the tick manager last).
// The whole record is compared in test/wiring/start_stop_trace_test.cpp.
std::vector<std::string> coreLines() {
  // The trailing '#' ends the class name, so a longer class name with the same beginning is not
  // taken for a core class.
  static const std::vector<std::string> kCoreClasses = {
      "connector::administration::AdministrationImpl#",
      "connector::ConnectorImpl2#",
      "connector::json::JsonSerializerImpl#",
      "connector::json::JsonSerializerServiceProvider#",
      "connector::json::JsonDeserializerServiceProvider#",
      "connector::configuration::ConfigurationImpl#",
      "connector::configuration::ConfigurationCommandProvider#",
      "connector::configuration::ConfigurationServiceProviderImpl#",
      "connector::configuration::ConfigurationJsonSerialization#"};
  // Addresses have no end mark of their own; the comparison below supplies one.
  static const std::vector<std::string> kCoreAddresses = {
      "connector/configuration", "connector/json/deserialize", "connector/json/serialize"};
  std::vector<std::string> out;
  for (const std::string& line : rec::lines()) {
    // Drops the verb: "construct connector::ConnectorImpl2#1(...)" leaves the text from
    // "connector::ConnectorImpl2#1" on. For a line without a space, find gives npos, adding 1
    // wraps to 0, and the whole line stays.
    std::string subject = line.substr(line.find(' ') + 1);
    bool core = line.starts_with("call ");
    for (const auto& c : kCoreClasses) core = core || subject.starts_with(c);
    // An "add" line has a space and the provider after the address, a "remove" line ends with it.
    // Testing for both keeps out longer addresses that merely begin with, say,
    // "connector/configuration".
    for (const auto& a : kCoreAddresses)
      core = core || subject.starts_with(a + " ") || subject == a;
    if (core) out.push_back(line);
  }
  return out;
}

// Compares the filtered lines as one list, so a missing line, an extra one or a changed order
// fails alike.
TEST_F(HostTest, StartAndStopRecordTheWholeObjectGraphInOrder) {
  start();
  stop();
  // An object's release line comes after those of its holders: ConfigurationCommandProvider is
  // built with AdministrationImpl and goes before it, and JsonSerializerImpl outlasts both JSON
  // providers. The Java converter shows up only as an argument, as its class is not in the core
  // list.
  EXPECT_EQ(coreLines(),
            (std::vector<std::string>{
                "call connector::http::PocoHttpsServer::initializeConnectorSSL()",
                "construct connector::administration::AdministrationImpl#1()",
                "construct connector::ConnectorImpl2#1(\"default\")",
                "construct connector::json::JsonSerializerImpl#1()",
                "construct connector::json::JsonSerializerServiceProvider#1("
                "connector::json::JsonSerializerImpl#1)",
                "construct connector::json::JsonDeserializerServiceProvider#1("
                "connector::json::JsonSerializerImpl#1)",
                "add connector/json/serialize connector::json::JsonSerializerServiceProvider#1",
                "add connector/json/deserialize connector::json::JsonDeserializerServiceProvider#1",
                "construct connector::configuration::ConfigurationImpl#1()",
                "construct connector::configuration::ConfigurationCommandProvider#1("
                "connector::configuration::ConfigurationImpl#1, "
                "connector::administration::AdministrationImpl#1)",
                "construct connector::configuration::ConfigurationServiceProviderImpl#1("
                "connector::configuration::ConfigurationImpl#1)",
                "construct connector::configuration::ConfigurationJsonSerialization#1("
                "connector::json::JsonSerializerImpl#1)",
                "add connector/configuration "
                "connector::configuration::ConfigurationServiceProviderImpl#1",
                "call connector::jni_native_bridge::setConnector(connector::ConnectorImpl2#1)",
                "call connector::jni_native_bridge::setJavaConverter("
                "connector::jni_native_bridge::JavaConverterImpl#1)",
                "remove connector/configuration",
                "remove connector/json/deserialize",
                "remove connector/json/serialize",
                "call connector::jni_native_bridge::setConnector(null)",
                "call connector::jni_native_bridge::setJavaConverter(null)",
                "release connector::configuration::ConfigurationCommandProvider#1",
                "release connector::configuration::ConfigurationJsonSerialization#1",
                "release connector::configuration::ConfigurationServiceProviderImpl#1",
                "release connector::administration::AdministrationImpl#1",
                "release connector::json::JsonSerializerServiceProvider#1",
                "release connector::json::JsonDeserializerServiceProvider#1",
                "release connector::configuration::ConfigurationImpl#1",
                "release connector::json::JsonSerializerImpl#1",
                "release connector::ConnectorImpl2#1",
                "call connector::common::TickManager::destructInstance()",
            }));
  EXPECT_EQ(hostLog(), (std::vector<std::string>{
                           "Starting Connector Framework", "Starting services manually",
                           "Done starting services manually", "Stopping Connector Framework",
                           "Stopping services manually", "Done stopping services manually"}));
}

// The record is not reset between the two starts, so each core class must count 2. The shutdown
// object is the exception: the second start must find the first one still registered and add none.
TEST_F(HostTest, StartStopStartBuildsTwiceInitialisesSslTwiceAndKeepsOneShutdownObject) {
  start();
  stop();
  start();
  for (const char* cls :
       {"connector::administration::AdministrationImpl", "connector::ConnectorImpl2",
        "connector::json::JsonSerializerImpl", "connector::json::JsonSerializerServiceProvider",
        "connector::json::JsonDeserializerServiceProvider",
        "connector::configuration::ConfigurationImpl",
        "connector::configuration::ConfigurationCommandProvider",
        "connector::configuration::ConfigurationServiceProviderImpl",
        "connector::configuration::ConfigurationJsonSerialization"}) {
    EXPECT_EQ(countLines(std::string("construct ") + cls + "#"), 2u) << cls;
  }
  EXPECT_EQ(countLines("call connector::http::PocoHttpsServer::initializeConnectorSSL"), 2u);
  EXPECT_EQ(ShutdownRegistry::registeredNames(), std::vector<std::string>{"MicroServicesShutdown"});
  EXPECT_EQ(ShutdownRegistry::liveAllocations(), 1u);
}

// What a program that does not read the record runs: cycle after cycle in
// flat memory.
TEST_F(HostTest, StartAndStopWithRecordingOffRecordNothing) {
  // Covers two starts and the stop between them; the first start happens with recording already
  // off, so no object is half recorded.
  rec::setRecording(false);
  start();
  stop();
  start();
  // Taken while the connector is started, so 0 means that its objects went unrecorded, not that
  // they are gone.
  const std::size_t alive = rec::liveObjects().size();
  stop();
  // Turned on again before the checks, because the fixture's SetUp does not call setRecording and
  // later tests need the record.
  rec::setRecording(true);
  EXPECT_EQ(alive, 0u);
  EXPECT_EQ(rec::lines(), std::vector<std::string>{});
}

// Log and record are cleared before each repeated call, so empty lists prove that this call did
// nothing. The early stop is tested right after a full stop.
TEST_F(HostTest, RepeatedStartAndEarlyStopDoNothing) {
  start();
  clearLog();
  rec::reset();
  start();
  EXPECT_EQ(hostLog(), std::vector<std::string>{});
  EXPECT_EQ(rec::lines(), std::vector<std::string>{});
  stop();
  clearLog();
  rec::reset();
  stop();
  EXPECT_EQ(hostLog(), std::vector<std::string>{});
  EXPECT_EQ(rec::lines(), std::vector<std::string>{});
}

// Takes the list of live objects while started and looks at the same objects after the stop; a
// witness expires once the last holder has let go.
TEST_F(HostTest, AfterStopNoObjectIsAliveAndTheBridgeHoldsNothing) {
  start();
  std::vector<connector::stand_in::LiveObject> built = rec::liveObjects();
  // Fatal, because with a short or empty list the loop below would pass without proving anything.
  ASSERT_EQ(built.size(), kRecordedObjects);
  EXPECT_NE(connector::jni_native_bridge::getConnector(), nullptr) << "given by the native bridge";
  stop();
  for (const auto& object : built) EXPECT_TRUE(object.witness.expired()) << object.identity;
  EXPECT_EQ(connector::jni_native_bridge::getConnector(), nullptr);
  EXPECT_EQ(connector::jni_native_bridge::getJavaConverter(), nullptr);
}

// Which virtual machine start keeps, over the session states, with and
// without a handle left by a start that failed midway.
struct VmCase {
  // The two "held" flags say who the host refers to after the start under test: the session's
  // current machine, the one left by the failed start, or neither.
  const char* label;
  ovm::stand_in::SessionState state;
  bool leftByFailedStart;
  bool newMachineHeld;
  bool leftMachineHeld;
  std::size_t factoryCalls;
};

using ovm::stand_in::SessionState;
// Only ReadyWithVM asks the factory and takes the current machine. In the other three states a
// machine left by a failed start stays in use and is handed to the new objects; with none left, no
// machine is held.
const VmCase kVmCases[] = {
    {"NoSession", SessionState::NoSession, false, false, false, 0},
    {"NotReady", SessionState::NotReady, false, false, false, 0},
    {"ReadyWithoutVM", SessionState::ReadyWithoutVM, false, false, false, 0},
    {"ReadyWithVM", SessionState::ReadyWithVM, false, true, false, 1},
    {"NoSessionAfterFailure", SessionState::NoSession, true, false, true, 0},
    {"NotReadyAfterFailure", SessionState::NotReady, true, false, true, 0},
    {"ReadyWithoutVMAfterFailure", SessionState::ReadyWithoutVM, true, false, true, 0},
    {"ReadyWithVMAfterFailure", SessionState::ReadyWithVM, true, true, false, 1},
};

class VirtualMachineTest : public HostTest, public ::testing::WithParamInterface<VmCase> {};

// Tells the machines apart by reference counts: each holder adds one, so the counts show both
// which machine was kept and that the objects were built with it.
TEST_P(VirtualMachineTest, StartKeepsTheCurrentMachineOnlyFromAReadySessionWithOne) {
  const VmCase& c = GetParam();
  boost::shared_ptr<ovm::OVM> left(new ovm::OVM("left"));
  if (c.leftByFailedStart) {
    // Makes `left` the current machine and lets the start fail at the JSON serializer, after the
    // host has taken its handle. That handle is what the "AfterFailure" rows start from.
    ovm::stand_in::setSessionState(SessionState::ReadyWithVM, left);
    rec::failNextConstruction("connector::json::JsonSerializerImpl");
    EXPECT_TRUE(call(kStart).threw);
  }
  boost::shared_ptr<ovm::OVM> current(new ovm::OVM("current"));
  // Replaces `left` in the session, so that afterwards only the test and the host can still refer
  // to it.
  ovm::stand_in::setSessionState(c.state, current);
  // Read after the session got the machine, so that whatever the session itself holds is part of
  // the baseline.
  long currentBefore = current.use_count();
  // The failed start has already called the factory, so only the difference belongs to the start
  // under test.
  std::size_t callsBefore = ovm::stand_in::currentLocalOVMCalls();
  start();
  // The host's handle, and a reference of its own in each object built with it.
  EXPECT_EQ(current.use_count() - currentBefore,
            c.newMachineHeld ? 1 + kObjectsHoldingTheMachine : 0);
  // When kept, 14 references: the test's own, the host's handle and the 12 objects. Otherwise only
  // the test's own is left, also in ReadyWithVMAfterFailure, where the new machine has replaced
  // it.
  EXPECT_EQ(left.use_count(), c.leftMachineHeld ? 2 + kObjectsHoldingTheMachine : 1);
  EXPECT_EQ(ovm::stand_in::currentLocalOVMCalls() - callsBefore, c.factoryCalls);
  stop();
  // A stop drops the host's handle as well as the objects; a handle that stayed would show here as
  // one reference too many.
  EXPECT_EQ(current.use_count(), currentBefore);
  EXPECT_EQ(left.use_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(SessionStates, VirtualMachineTest, ::testing::ValuesIn(kVmCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Start and stop write their six lines only when bit 8 of the channel's mask
// is set.
struct MaskCase {
  // `mask` replaces the channel's whole mask; `logged` is all or nothing for the six lines.
  const char* label;
  std::uint32_t mask;
  bool logged;
};
// The value 8 itself is the bit tested. 0x108 is 256 + 8 and so contains it, while 0x17 is 16 + 4
// + 2 + 1 and has the bits on both sides but not 8.
const MaskCase kMasks[] = {
    {"None", 0u, false},        {"OnlyBit8", 8u, true},          {"AllButBit8", ~8u, false},
    {"All", 0xFFFFFFFFu, true}, {"Bit8AndOthers", 0x108u, true}, {"NeighbourBits", 0x17u, false},
};

class LogMaskTest : public HostTest, public ::testing::WithParamInterface<MaskCase> {};

// The mask is set before the start so that it governs both calls; SetUp resets the masks for the
// next test.
TEST_P(LogMaskTest, StartAndStopLogOnlyWithBit8) {
  fl::log::set_level_mask(kHostChannel, GetParam().mask);
  start();
  stop();
  std::vector<std::string> expected;
  if (GetParam().logged) {
    expected = kStartLog;
    expected.insert(expected.end(), kStopLog.begin(), kStopLog.end());
  }
  EXPECT_EQ(hostLog(), expected);
}

INSTANTIATE_TEST_SUITE_P(Masks, LogMaskTest, ::testing::ValuesIn(kMasks),
                         [](const auto& info) { return std::string(info.param.label); });

// Runs in a child process, since the environment's shutdown happens once per
// process; the child reports the first unmet expectation and its exit code.
void shutdownStopsTheConnectorOnce() {
  // Ends the process on failure, because the parent sees only the exit code: a failed EXPECT here
  // would be lost behind the exit(0) at the end.
  auto require = [](bool ok, const char* what) {
    if (!ok) {
      std::cerr << "unmet: " << what << std::endl;
      std::exit(1);
    }
  };
  // callUncaptured returns true when the call threw, hence the negation.
  require(!callUncaptured(kStart), "the start succeeds");
  require(ShutdownRegistry::registeredNames() == std::vector<std::string>{"MicroServicesShutdown"},
          "one shutdown object registered");
  // Drops the start's lines, so the single tick manager call counted below belongs to the stop
  // that the shutdown runs.
  rec::reset();
  ShutdownRegistry::runShutdown();
  require(countLines("call connector::common::TickManager::destructInstance") == 1,
          "the shutdown ran the stop");
  require(rec::liveObjects().empty(), "no object alive after the shutdown");
  require(ShutdownRegistry::liveAllocations() == 0, "the registry freed the shutdown object");
  // A start must still work after the shutdown, but unlike a start after a plain stop it finds no
  // shutdown object registered and must not add one.
  require(!callUncaptured(kStart), "the start after the shutdown succeeds");
  require(ShutdownRegistry::registeredNames().empty(), "a later start registers no second one");
  // Needed for the death test, which counts a function that merely returns as a failure.
  std::exit(0);
}

TEST_F(HostTest, ShutdownObjectStopsTheConnectorWhenTheEnvironmentShutsDown) {
  // This style runs the test program anew for the child, so no state from earlier tests in the
  // parent, such as a shutdown object already registered, reaches it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(shutdownStopsTheConnectorOnce(), ::testing::ExitedWithCode(0), "");
}

// A stop that fails at any step leaves the connector started; the next stop
// finishes what is left, once each.
struct StopFailureCase {
  // `failingCall` serves both to arm the failure and to form the expected error text.
  // `bridgeConnectorCalls` is the number of recorded setConnector calls over both stops.
  const char* label;
  const char* failingCall;
  std::size_t bridgeConnectorCalls;
};
// Only the converter row expects 2: the first stop had already detached the connector when
// setJavaConverter failed, and the second stop does both detach calls again. When the tick manager
// fails, detaching is complete and is not repeated, so the count stays 1.
const StopFailureCase kStopFailures[] = {
    {"RemovingAProvider", "connector::ConnectorImpl2::removeServiceProvider", 1},
    {"DetachingTheConnector", "connector::jni_native_bridge::setConnector", 1},
    {"DetachingTheConverter", "connector::jni_native_bridge::setJavaConverter", 2},
    {"DestroyingTheTickManager", "connector::common::TickManager::destructInstance", 1},
};

class StopFailureTest : public HostTest, public ::testing::WithParamInterface<StopFailureCase> {};

// Fails one stop, shows that the connector still counts as started, then lets a second stop finish
// and counts the steps of both together.
TEST_P(StopFailureTest, ARepeatedStopFinishesTheRemainingSteps) {
  const StopFailureCase& c = GetParam();
  start();
  std::vector<connector::stand_in::LiveObject> built = rec::liveObjects();
  // The start makes setConnector and setJavaConverter calls too; without this reset they would be
  // added to the counts below.
  rec::reset();
  rec::failNextCall(c.failingCall);
  CallResult failed = call(kStop);
  EXPECT_EQ(failed.error, std::string(c.failingCall) + " failed");
  clearLog();
  // A start that writes no lines is the sign that the connector still counts as started; it also
  // adds nothing to the record.
  call(kStart);
  EXPECT_EQ(hostLog(), std::vector<std::string>{}) << "still started";
  stop();
  // The second stop writes its full three lines even when little is left to do.
  EXPECT_EQ(hostLog(), kStopLog);
  for (const auto& object : built) EXPECT_TRUE(object.witness.expired()) << object.identity;
  // The sum over both stops equals the 58 providers, so none is removed twice and none is left
  // out, also when the first stop broke off during the removals.
  EXPECT_EQ(countLines("remove "), kProviders);
  EXPECT_EQ(countLines("call connector::jni_native_bridge::setConnector"), c.bridgeConnectorCalls);
  // Stays 1 in the converter row although both stops reach this call, since the failing one leaves
  // no line in the record.
  EXPECT_EQ(countLines("call connector::jni_native_bridge::setJavaConverter"), 1u);
  EXPECT_EQ(countLines("call connector::common::TickManager::destructInstance"), 1u);
  clearLog();
  start();
  EXPECT_EQ(hostLog(), kStartLog) << "a full stop leaves the connector startable";
}

INSTANTIATE_TEST_SUITE_P(Steps, StopFailureTest, ::testing::ValuesIn(kStopFailures),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace host_test

namespace host_test {
namespace {

// Built-ins called from several threads never overlap: every start and stop
// writes its three lines together, and the calls leave one consistent state.
// Also run under ThreadSanitizer, which reports any unguarded host state.
TEST_F(HostTest, BuiltinsFromManyThreadsRunOneAtATime) {
  // Makes 4 x 25 x 2 = 200 calls. Many of them find nothing to do and write nothing, so the test
  // checks the shape of the log and not its length.
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // Thread and round together pick the call: in round 0 threads 0 and 2 start while 1 and 3
        // stop, and each thread alternates from round to round.
        callUncaptured((i + t) % 2 == 0 ? kStart : kStop);
        // Listing the commands starts a stopped connector, so a start's three lines can come from
        // here as well.
        callUncaptured(kListCommands);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Brings the connector to a known end state whichever call came last, so that no object may be
  // alive at the end.
  stop();
  std::vector<std::string> log = hostLog();
  // Fatal, because the loop cuts out three lines at a time and would read past the end of a log of
  // any other length.
  ASSERT_EQ(log.size() % 3, 0u);
  for (std::size_t i = 0; i < log.size(); i += 3) {
    std::vector<std::string> triple(log.begin() + i, log.begin() + i + 3);
    EXPECT_TRUE(triple == kStartLog || triple == kStopLog) << "interleaved at line " << i;
    if (i + 3 < log.size()) {
      // Since a repeated start or stop writes nothing, neighbouring groups must alternate. The
      // first lines are enough to tell them apart, "Starting Connector Framework" from "Stopping
      // Connector Framework".
      EXPECT_NE(log[i], log[i + 3]) << "a start follows a start, or a stop a stop, at line " << i;
    }
  }
  EXPECT_TRUE(rec::liveObjects().empty());
}

}  // namespace
}  // namespace host_test
