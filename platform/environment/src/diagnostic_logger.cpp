/*
 * Filters log messages by channel and level and passes them to the registered sinks, or to stderr
 * when there are none. A logger checks its channel's mask, then builds a record that goes to each
 * sink on the calling thread. Masks and sinks live in one registry shared by the process. A
 * capturing_sink registers itself and collects records for as long as it exists.
 */
#include "ostrel/diagnostic_logger.h"

#include <cstdio>
#include <map>
#include <memory>
#include <shared_mutex>
#include <utility>

namespace fl::log {
namespace {

struct Registry {
  std::mutex mutex;
  // All bits set, so a channel without a mask of its own logs at each level.
  std::uint32_t default_mask = 0xFFFFFFFFu;
  std::map<std::string, std::uint32_t> masks;
  std::map<std::uint64_t, std::shared_ptr<diagnostic_sink>> sinks;
  std::uint64_t next_id = 1;
  // Held shared while sinks run, so that remove_sink returns only once its
  // sink can no longer be called.
  std::shared_mutex in_use;
};

// Never destroyed, so that loggers of libraries unloaded at exit may still write.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

void write(const diagnostic_record& record) {
  Registry& r = registry();
  // Taken before the sinks are copied: a sink that remove_sink has already
  // drained must not be picked up and called after it returned.
  std::shared_lock<std::shared_mutex> in_use(r.in_use);
  std::vector<std::shared_ptr<diagnostic_sink>> sinks;
  {
    // Held only for the copy, so a sink may itself change masks or add sinks while it runs.
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [id, sink] : r.sinks) sinks.push_back(sink);
  }
  if (sinks.empty()) {
    std::fprintf(stderr, "[%s] %s\n", record.channel.c_str(), record.message.c_str());
    return;
  }
  for (auto& sink : sinks) (*sink)(record);
}

}  // namespace

void set_default_level_mask(std::uint32_t mask) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().default_mask = mask;
}

std::uint32_t default_level_mask() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().default_mask;
}

void set_level_mask(const std::string& channel, std::uint32_t mask) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().masks[channel] = mask;
}

void reset_level_masks() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().masks.clear();
}

std::uint32_t level_mask(const std::string& channel) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.masks.find(channel);
  return it == r.masks.end() ? r.default_mask : it->second;
}

std::uint64_t add_sink(diagnostic_sink sink) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Ids count up from 1 and are not reused after a removal.
  std::uint64_t id = r.next_id++;
  r.sinks.emplace(id, std::make_shared<diagnostic_sink>(std::move(sink)));
  return id;
}

void remove_sink(std::uint64_t id) {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.sinks.erase(id);
  }
  // Waits for writes in progress. The registry mutex is released first, because write takes in_use
  // and then the mutex; holding it while waiting here could deadlock. A sink must not remove sinks
  // from inside its own call, as it would wait for itself.
  std::unique_lock<std::shared_mutex> drain(r.in_use);
}

template <typename CharT>
basic_diagnostic_logger<CharT>::basic_diagnostic_logger(std::basic_string<CharT> channel)
    : channel_(std::move(channel)) {}

template <typename CharT>
bool basic_diagnostic_logger<CharT>::enabled(std::uint32_t level) const {
  // Levels are bits: mask 6 lets levels 2 and 4 through but not 1, and mask 0 silences the
  // channel.
  return (level_mask(channel_) & level) != 0;
}

template <typename CharT>
void basic_diagnostic_logger<CharT>::log(std::uint32_t level,
                                         const std::basic_string<CharT>& message) const {
  if (!enabled(level)) return;
  write(diagnostic_record{channel_, level, message});
}

// The member templates are defined in this source, so other sources can link only against the
// instantiation named here.
template class basic_diagnostic_logger<char>;

capturing_sink::capturing_sink() {
  // The sink keeps a pointer to this object, which must therefore stay at its address until the
  // destructor.
  id_ = add_sink([this](const diagnostic_record& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
  });
}

// Returns from remove_sink only when no call is running, so the members can then be destroyed.
capturing_sink::~capturing_sink() { remove_sink(id_); }

std::vector<diagnostic_record> capturing_sink::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

std::vector<std::string> capturing_sink::messages(const std::string& channel) const {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& r : records_)
    if (r.channel == channel) out.push_back(r.message);
  return out;
}

void capturing_sink::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

}  // namespace fl::log
