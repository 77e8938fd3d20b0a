// The web server's settings, read from the configuration service or from a
// settings file.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include <boost/variant/get.hpp>

#include "connector/configuration/configuration.h"
#include "connector/http/web_server.h"

namespace connector::http {
namespace {

// The maxima that web_server.h states. Threads and connections beyond them
// would fail to start or to open; timeouts beyond them would overflow the
// clocks' arithmetic.
constexpr std::uint64_t kMostThreads = 1024;
constexpr std::uint64_t kMostConnections = 1000000;
// The limit is 4294967295, that of a 32-bit unsigned number, even where the std::size_t it is
// stored in is wider.
constexpr std::uint64_t kMostHeaderBytes = std::numeric_limits<std::uint32_t>::max();
// Keeps the cast in Reader::whole from cutting a value short where std::size_t is narrower than 64
// bits.
constexpr std::uint64_t kMostBytes = std::numeric_limits<std::size_t>::max();
// One day, 86400000 ms.
constexpr std::uint64_t kMostMilliseconds = 24 * 60 * 60 * 1000;

// A whole number past 2^64 - 1, as a file may hold.
struct TooLarge {};
// A value of a kind that no setting takes.
struct OtherKind {};

using Value = std::variant<OtherKind, bool, std::uint64_t, std::string, TooLarge>;

// A setting's value and where it was read: "path:line: " for a line of a
// file, nothing for the configuration service.
struct Found {
  Value value;
  std::string where;
};

using Lookup = std::function<std::optional<Found>(const std::string& key)>;

// Stands before each key that Reader looks up, and is stripped again when a file's keys are
// checked against kSettingNames.
const std::string kPrefix = "connector.webServer.";

// Has to list each name that readSettings asks for: one left out would still be read from the
// configuration service, but refused as unknown in a file.
const char* const kSettingNames[] = {"port",
                                     "secure",
                                     "host",
                                     "certificateFile",
                                     "privateKeyFile",
                                     "ioThreads",
                                     "workerThreads",
                                     "maxThreads",
                                     "maxConnections",
                                     "maxHeaderBytes",
                                     "maxBodyBytes",
                                     "maxFrameBytes",
                                     "bodyBufferBytes",
                                     "headTimeout",
                                     "bodyTimeout",
                                     "keepAliveTimeout",
                                     "handshakeTimeout",
                                     "webSocketIdleTimeout",
                                     "writeTimeout"};

// Fetches settings through the lookup and checks their kind and range. A setting that is not found
// leaves its target untouched, so the default stays; a bad one throws std::invalid_argument.
class Reader {
 public:
  explicit Reader(Lookup lookup) : lookup_(std::move(lookup)) {}

  void text(const char* name, std::string& into) const {
    // Only a value held as text passes: "host = 8080" in a file has become a number by now and is
    // refused. An empty value is text and replaces the default.
    if (auto found = lookup_(kPrefix + name)) into = as<std::string>(*found, name);
  }
  void truth(const char* name, bool& into) const {
    if (auto found = lookup_(kPrefix + name)) into = as<bool>(*found, name);
  }
  void whole(const char* name, std::size_t& into, std::uint64_t most) const {
    // The limit itself is allowed, and so is 0, which for ioThreads and workerThreads lets the
    // server choose by the hardware.
    if (auto value = wholeOf(name, most, "is more than " + std::to_string(most) + ".")) {
      into = static_cast<std::size_t>(*value);
    }
  }
  void milliseconds(const char* name, std::chrono::milliseconds& into) const {
    if (auto value = wholeOf(name, kMostMilliseconds,
                             "is more than " + std::to_string(kMostMilliseconds) + ".")) {
      into = std::chrono::milliseconds(*value);
    }
  }
  void port(std::uint16_t& into) const {
    // Port 0 passes: the system then picks a free port at bind, and WebServer::port() tells which.
    if (auto value = wholeOf("port", 65535, "is not a port.")) {
      into = static_cast<std::uint16_t>(*value);
    }
  }

 private:
  // Returned, not thrown, so that the throw stands at the caller, where it visibly ends the path.
  static std::invalid_argument error(const Found& found, const char* name,
                                     const std::string& what) {
    return std::invalid_argument(found.where + "The setting \"" + kPrefix + name + "\" " + what);
  }

  template <typename T>
  static T as(const Found& found, const char* name) {
    // The kind must match exactly, with no conversion: a 1 is not taken for true.
    if (const T* value = std::get_if<T>(&found.value)) return *value;
    throw error(found, name, "has a value of the wrong kind.");
  }

  std::optional<std::uint64_t> wholeOf(const char* name, std::uint64_t most,
                                       const std::string& pastMost) const {
    const std::optional<Found> found = lookup_(kPrefix + name);
    if (!found) return std::nullopt;
    // Comes before as, which would call a number of too many digits a wrong kind; this way 65536
    // and a 30-digit port both get "is not a port."
    if (std::holds_alternative<TooLarge>(found->value)) throw error(*found, name, pastMost);
    const auto value = as<std::uint64_t>(*found, name);
    if (value > most) throw error(*found, name, pastMost);
    return value;
  }

  const Lookup lookup_;
};

// Starts from the defaults of WebServerSettings and stops at the first bad value, in the order
// below. Settings are not checked against one another: a secure port without a certificate file
// only fails at start.
WebServerSettings readSettings(Lookup lookup) {
  const Reader read(std::move(lookup));
  WebServerSettings settings;
  read.port(settings.port);
  read.truth("secure", settings.secure);
  read.text("host", settings.host);
  read.text("certificateFile", settings.certificateFile);
  read.text("privateKeyFile", settings.privateKeyFile);
  read.whole("ioThreads", settings.ioThreads, kMostThreads);
  read.whole("workerThreads", settings.workerThreads, kMostThreads);
  read.whole("maxThreads", settings.maxThreads, kMostThreads);
  read.whole("maxConnections", settings.maxConnections, kMostConnections);
  read.whole("maxHeaderBytes", settings.maxHeaderBytes, kMostHeaderBytes);
  read.whole("maxBodyBytes", settings.maxBodyBytes, kMostBytes);
  read.whole("maxFrameBytes", settings.maxFrameBytes, kMostBytes);
  read.whole("bodyBufferBytes", settings.bodyBufferBytes, kMostBytes);
  read.milliseconds("headTimeout", settings.headTimeout);
  read.milliseconds("bodyTimeout", settings.bodyTimeout);
  read.milliseconds("keepAliveTimeout", settings.keepAliveTimeout);
  read.milliseconds("handshakeTimeout", settings.handshakeTimeout);
  read.milliseconds("webSocketIdleTimeout", settings.webSocketIdleTimeout);
  read.milliseconds("writeTimeout", settings.writeTimeout);
  return settings;
}

Value valueOf(const configuration::OptionValue& option) {
  if (const auto* b = boost::get<bool>(&option)) return *b;
  if (const auto* u = boost::get<unsigned int>(&option)) return std::uint64_t{*u};
  // A signed 8080 comes out the same as an unsigned one, while -1 falls through to OtherKind and
  // is reported as the wrong kind.
  if (const auto* i = boost::get<int>(&option); i && *i >= 0) return static_cast<std::uint64_t>(*i);
  if (const auto* s = boost::get<std::string>(&option)) return *s;
  return OtherKind{};
}

// "true" and "false" are truth values, digits a whole number of any length,
// anything else text.
Value valueOf(const std::string& text) {
  if (text == "true") return true;
  if (text == "false") return false;
  // The test for empty is needed because all_of holds for no characters at all. "-5" and "1.5"
  // stay text, so a numeric setting refuses them.
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    return text;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as the product would wrap unnoticed. After 1844674407370955161 a
    // digit 5 still fits, giving 2^64 - 1; with a 6 the bound drops to 1844674407370955160 and the
    // result is TooLarge.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return TooLarge{};
    value = value * 10 + digit;
  }
  return value;
}

std::string trimmedText(const std::string& text) {
  // Dropping "\r" lets files with Windows line ends read like others.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

WebServerSettings readWebServerSettings(const configuration::Configuration& configuration) {
  return readSettings([&](const std::string& key) -> std::optional<Found> {
    std::optional<configuration::OptionValue> value = configuration.get(key);
    if (!value) return std::nullopt;
    // With no place to name, an error text starts at "The setting".
    return Found{valueOf(*value), {}};
  });
}

// Parses the whole file before any setting is read, so a misspelled key is an error instead of a
// default silently kept. A file that does not open gives std::runtime_error, a bad line
// std::invalid_argument.
WebServerSettings readWebServerSettingsFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Cannot read the settings file \"" + path + "\".");
  std::map<std::string, Found> lines;
  std::string line;
  // Skipped lines count too, so the number matches what an editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = trimmedText(line);
    // A '#' makes a comment only at the start of a line; further on it belongs to the value.
    if (text.empty() || text.front() == '#') continue;
    // Splits at the first '=', so a value may contain more of them.
    const std::size_t eq = text.find('=');
    const std::string where = path + ":" + std::to_string(number);
    if (eq == std::string::npos) {
      throw std::invalid_argument(where + ": a setting is written \"key = value\".");
    }
    const std::string key = trimmedText(text.substr(0, eq));
    // The prefix is tested first because substr throws on a key shorter than the prefix.
    const bool known = key.rfind(kPrefix, 0) == 0 &&
                       std::find(std::begin(kSettingNames), std::end(kSettingNames),
                                 key.substr(kPrefix.size())) != std::end(kSettingNames);
    if (!known) throw std::invalid_argument(where + ": no setting is called \"" + key + "\".");
    // A key written again takes the later value.
    lines[key] = Found{valueOf(trimmedText(text.substr(eq + 1))), where + ": "};
  }
  // Capturing by reference is enough: readSettings has finished with the lookup when it returns,
  // while the map still lives.
  return readSettings([&](const std::string& key) -> std::optional<Found> {
    const auto found = lines.find(key);
    if (found == lines.end()) return std::nullopt;
    return found->second;
  });
}

}  // namespace connector::http
