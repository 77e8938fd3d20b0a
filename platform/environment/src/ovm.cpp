/*
 * Keeps the process-wide session and current local OVM in one mutex-guarded state object, which
 * the lookups read and the setters replace. The lookups return shared_ptr copies made under the
 * lock, so a caller's object survives a later replacement. setSessionState builds the session for
 * a named state and passes it through the two setters, taking no lock itself because the mutex is
 * not recursive.
 */
#include "ovm/ovm.h"

#include <mutex>

namespace ovm {
namespace {

struct ProcessState {
  std::mutex mutex;
  boost::shared_ptr<Session> session;
  boost::shared_ptr<OVM> currentLocal;
  std::size_t currentLocalCalls = 0;
};

ProcessState& processState() {
  static ProcessState* state = new ProcessState;  // usable from exit-time code
  return *state;
}

}  // namespace

boost::shared_ptr<Session> ProcessSession::session() {
  std::lock_guard<std::mutex> lock(processState().mutex);
  return processState().session;
}

boost::shared_ptr<OVM> Factory::getCurrentLocalOVM() {
  std::lock_guard<std::mutex> lock(processState().mutex);
  // Counted even when the result is empty, so a test can tell that a lookup took place.
  ++processState().currentLocalCalls;
  return processState().currentLocal;
}

namespace stand_in {

void setProcessSession(boost::shared_ptr<Session> session) {
  std::lock_guard<std::mutex> lock(processState().mutex);
  processState().session = std::move(session);
}

void setCurrentLocalOVM(boost::shared_ptr<OVM> vm) {
  std::lock_guard<std::mutex> lock(processState().mutex);
  processState().currentLocal = std::move(vm);
}

std::size_t currentLocalOVMCalls() {
  std::lock_guard<std::mutex> lock(processState().mutex);
  return processState().currentLocalCalls;
}

void setSessionState(SessionState state, boost::shared_ptr<OVM> vm) {
  switch (state) {
    case SessionState::NoSession:
      setProcessSession({});
      break;
    case SessionState::NotReady:
      setProcessSession(boost::shared_ptr<Session>(new Session(false, vm)));
      break;
    case SessionState::ReadyWithoutVM:
      setProcessSession(boost::shared_ptr<Session>(new Session(true, {})));
      break;
    case SessionState::ReadyWithVM:
      setProcessSession(boost::shared_ptr<Session>(new Session(true, vm)));
      break;
  }
  // Runs for every state, so NoSession given a vm still leaves that vm as the current local one.
  setCurrentLocalOVM(vm);
}

}  // namespace stand_in
}  // namespace ovm
