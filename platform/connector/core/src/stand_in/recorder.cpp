/*
 * Logs the construction, release and calls of instrumented objects as text lines and throws
 * failures armed in advance. One process-wide state behind a mutex holds the lines, counters,
 * armed failures and live objects; an atomic switch turns recording on and off. Code under
 * observation adds to it, and the recorder functions read, arm and clear it.
 */
#include "connector/stand_in/recorder.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace connector::stand_in {
namespace {

// The weak witness does not keep an object's identity alive after the object is gone.
struct Live {
  const void* address;
  std::weak_ptr<const std::string> witness;
};

struct State {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::map<std::string, int> constructed;
  std::map<std::string, int> armedFailures;  // class or function -> uses left before the throw
  std::vector<Live> live;                    // in order of construction
};

std::atomic<bool> recordingOn{false};

State& state() {
  static State* s = new State;  // recorded objects may go at process exit
  return *s;
}

// Counts down an armed failure of the name; true when it fires now.
bool fires(State& s, const std::string& name) {
  auto armed = s.armedFailures.find(name);
  // An absent name returns before the countdown. Armed with 3, the first two uses leave 2 and 1
  // and pass; the third reaches 0 and fires, and the entry is removed. A count of 1 or less fires
  // at the next use.
  if (armed == s.armedFailures.end() || --armed->second > 0) return false;
  s.armedFailures.erase(armed);
  return true;
}

}  // namespace

RecordedObject::RecordedObject(const char* className, const void* self,
                               const std::string& arguments) {
  // witness_ stays empty for an object built while recording is off, and its destructor then logs
  // nothing. One built while it was on logs its release even if recording has stopped since.
  if (!recordingOn.load(std::memory_order_relaxed)) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Checked before counting, so a failed construction uses up no number.
  if (fires(s, className))
    throw std::runtime_error(std::string(className) + " construction failed");
  int n = ++s.constructed[className];
  witness_ = std::make_shared<const std::string>(std::string(className) + "#" + std::to_string(n));
  s.live.push_back({self, witness_});
  s.lines.push_back("construct " + *witness_ + "(" + arguments + ")");
}

RecordedObject::~RecordedObject() {
  if (!witness_) return;
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.lines.push_back("release " + *witness_);
  s.live.erase(std::remove_if(s.live.begin(), s.live.end(),
                              [&](const Live& l) { return l.witness.lock() == witness_; }),
               s.live.end());
}

const std::string& RecordedObject::identity() const {
  static const std::string kNone;
  return witness_ ? *witness_ : kNone;
}

namespace recorder {

void setRecording(bool on) { recordingOn.store(on); }
bool recording() { return recordingOn.load(std::memory_order_relaxed); }

void line(const std::string& text) {
  if (!recording()) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  state().lines.push_back(text);
}

std::vector<std::string> lines() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().lines;
}

std::vector<std::string> linesStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (std::string& l : lines()) {
    if (l.starts_with(prefix)) out.push_back(std::move(l));
  }
  return out;
}

// Numbers start again at 1, while live objects and armed failures stay.
void reset() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().lines.clear();
  state().constructed.clear();
}

std::string identityOf(const void* completeObject) {
  if (completeObject == nullptr) return "null";
  std::lock_guard<std::mutex> lock(state().mutex);
  // Live entries can share an address, such as an object and its first member; the one constructed
  // earliest is returned.
  for (const Live& l : state().live) {
    if (l.address != completeObject) continue;
    if (auto witness = l.witness.lock()) return *witness;
  }
  return "object";
}

std::vector<LiveObject> liveObjects() {
  std::lock_guard<std::mutex> lock(state().mutex);
  std::vector<LiveObject> out;
  for (const Live& l : state().live) {
    if (auto witness = l.witness.lock()) out.push_back({*witness, l.witness});
  }
  return out;
}

// Arming a name again replaces its count.
void failNextConstruction(const std::string& className, int nth) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().armedFailures[className] = nth;
}

void failNextCall(const std::string& function, int nth) { failNextConstruction(function, nth); }

void throwIfCallFails(const std::string& function) {
  // With recording off, an armed failure neither fires nor counts down.
  if (!recording()) return;
  std::lock_guard<std::mutex> lock(state().mutex);
  if (fires(state(), function)) throw std::runtime_error(function + " failed");
}

void clearFailures() {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().armedFailures.clear();
}

}  // namespace recorder
}  // namespace connector::stand_in
