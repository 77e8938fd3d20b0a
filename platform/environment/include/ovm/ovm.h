#pragma once

#include <cstddef>
#include <string>

#include <boost/shared_ptr.hpp>

// The environment's virtual-machine library: the process session and the
// virtual machines that run interpreter code. The environment hands both out
// in boost::shared_ptr.
namespace ovm {

// One virtual machine of the environment.
class OVM {
 public:
  explicit OVM(std::string name = "local") : name_(std::move(name)) {}
  virtual ~OVM() = default;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The interpreter session of the process.
class Session {
 public:
  Session(bool ready, boost::shared_ptr<OVM> vm) : ready_(ready), vm_(std::move(vm)) {}
  virtual ~Session() = default;

  bool isReady() const { return ready_; }
  // Empty when the session has no virtual machine.
  boost::shared_ptr<OVM> getOVM() const { return vm_; }

 private:
  bool ready_;
  boost::shared_ptr<OVM> vm_;
};

class ProcessSession {
 public:
  // Empty when the process has no session.
  static boost::shared_ptr<Session> session();
};

class Factory {
 public:
  static boost::shared_ptr<OVM> getCurrentLocalOVM();
};

// Switches of the stand-in, so that a test or the environment program can
// put the process into each state a library may meet.
namespace stand_in {

// The session that ProcessSession::session() returns (empty: no session).
void setProcessSession(boost::shared_ptr<Session> session);
// What Factory::getCurrentLocalOVM() returns.
void setCurrentLocalOVM(boost::shared_ptr<OVM> vm);
// Calls of Factory::getCurrentLocalOVM() so far.
std::size_t currentLocalOVMCalls();

// The four states a library distinguishes, set in one call: no session; a
// session that is not ready; a ready session without a virtual machine; a
// ready session with `vm` (which is also the current local one).
enum class SessionState { NoSession, NotReady, ReadyWithoutVM, ReadyWithVM };
void setSessionState(SessionState state, boost::shared_ptr<OVM> vm = {});

}  // namespace stand_in
}  // namespace ovm
