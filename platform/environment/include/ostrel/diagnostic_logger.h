#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Diagnostic logging of the environment: named loggers whose records are
// written only when the level mask of their channel has the record's bit.
// Records go to every installed sink, or to standard error while no sink is
// installed. Masks are kept per channel name, process-wide, so that a mask set
// before a library creates its logger applies to that logger too.
namespace fl::log {

struct diagnostic_record {
  std::string channel;
  std::uint32_t level = 0;
  std::string message;
};

using diagnostic_sink = std::function<void(const diagnostic_record&)>;

// The mask that channels without a mask of their own use; all bits at start.
void set_default_level_mask(std::uint32_t mask);
std::uint32_t default_level_mask();

// Sets the mask of one channel, for its present and future loggers.
void set_level_mask(const std::string& channel, std::uint32_t mask);
// Forgets every per-channel mask, so all channels use the default mask again.
void reset_level_masks();
std::uint32_t level_mask(const std::string& channel);

// Installs a sink and returns its id for remove_sink. Sinks are called
// without the registry lock held, on the logging thread.
std::uint64_t add_sink(diagnostic_sink sink);
// Returns once the sink can no longer be called, so whatever it refers to may
// go right after; hence it waits for running sinks and must not be called
// from inside one.
void remove_sink(std::uint64_t id);

template <typename CharT>
class basic_diagnostic_logger {
 public:
  explicit basic_diagnostic_logger(std::basic_string<CharT> channel);
  basic_diagnostic_logger(const basic_diagnostic_logger&) = delete;
  basic_diagnostic_logger& operator=(const basic_diagnostic_logger&) = delete;

  const std::basic_string<CharT>& channel() const { return channel_; }
  bool enabled(std::uint32_t level) const;
  // Writes the record when enabled(level); otherwise does nothing.
  void log(std::uint32_t level, const std::basic_string<CharT>& message) const;

 private:
  std::basic_string<CharT> channel_;
};

using diagnostic_logger = basic_diagnostic_logger<char>;
extern template class basic_diagnostic_logger<char>;

// Collects every record written while it exists (test helper).
class capturing_sink {
 public:
  capturing_sink();
  ~capturing_sink();
  capturing_sink(const capturing_sink&) = delete;
  capturing_sink& operator=(const capturing_sink&) = delete;

  std::vector<diagnostic_record> records() const;
  // The messages of one channel, in order.
  std::vector<std::string> messages(const std::string& channel) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<diagnostic_record> records_;
  std::uint64_t id_;
};

}  // namespace fl::log
