/*
 * Checks the session that each session state produces, and the order, error reporting and
 * ownership of registered shutdown objects. Both tests work on process-wide state, so counts are
 * compared with a value read beforehand.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ovm/ovm.h"
#include "services/shutdown.h"

namespace {

using ovm::stand_in::SessionState;

struct SessionCase {
  SessionState state;
  bool session;
  bool ready;
  bool vm;
};

TEST(OvmTest, EachSessionStateIsWhatItsNameSays) {
  boost::shared_ptr<ovm::OVM> vm(new ovm::OVM("x"));
  for (const SessionCase& c : {SessionCase{SessionState::NoSession, false, false, false},
                               SessionCase{SessionState::NotReady, true, false, true},
                               SessionCase{SessionState::ReadyWithoutVM, true, true, false},
                               SessionCase{SessionState::ReadyWithVM, true, true, true}}) {
    ovm::stand_in::setSessionState(c.state, vm);
    boost::shared_ptr<ovm::Session> session = ovm::ProcessSession::session();
    ASSERT_EQ(static_cast<bool>(session), c.session);
    // Without a session there is nothing to ask, and the checks below would dereference null.
    if (!session) continue;
    EXPECT_EQ(session->isReady(), c.ready);
    EXPECT_EQ(static_cast<bool>(session->getOVM()), c.vm);
  }
  std::size_t before = ovm::stand_in::currentLocalOVMCalls();
  EXPECT_EQ(ovm::Factory::getCurrentLocalOVM(), vm);
  EXPECT_EQ(ovm::stand_in::currentLocalOVMCalls(), before + 1);
  // With no vm passed, the current local OVM is cleared along with the session.
  ovm::stand_in::setSessionState(SessionState::NoSession);
  EXPECT_EQ(ovm::Factory::getCurrentLocalOVM(), nullptr);
}

// Points at the running test's local vector, so it must be set before any Recording is shut down.
std::vector<std::string>* shutdownOrder = nullptr;

class Recording : public ShutdownObject {
 public:
  Recording(const char* name, bool fails) : ShutdownObject(name), fails_(fails) {}
  void shutdown() override {
    // Recorded before the throw, so a failing object still appears in the order.
    shutdownOrder->push_back(name());
    if (fails_) throw std::runtime_error("no way");
  }

 private:
  bool fails_;
};

TEST(ShutdownRegistryTest, RunsEveryObjectOnceLastFirstReportsFailuresAndFreesThem) {
  std::vector<std::string> order;
  shutdownOrder = &order;
  std::size_t allocationsBefore = ShutdownRegistry::liveAllocations();
  // Recording inherits the counting operator new, so these two raise the live count by 2.
  ShutdownRegistry::RegisterObject(new Recording("first", false));
  ShutdownRegistry::RegisterObject(new Recording("second", true));
  // Null is ignored, as the list of names shows.
  ShutdownRegistry::RegisterObject(nullptr);
  EXPECT_EQ(ShutdownRegistry::registeredNames(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(ShutdownRegistry::liveAllocations(), allocationsBefore + 2);
  testing::internal::CaptureStderr();
  ShutdownRegistry::runShutdown();
  // Only the failing object writes a line, and the one registered before it still runs.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Shutdown of second failed: no way\n");
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(ShutdownRegistry::liveAllocations(), allocationsBefore);
  // The first run emptied the list and freed its objects, so this one must find nothing.
  ShutdownRegistry::runShutdown();
  EXPECT_EQ(order.size(), 2u) << "each object runs once";
}

}  // namespace
