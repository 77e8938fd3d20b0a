#pragma once

#include <optional>
#include <string>

namespace quillmere {

// The addresses of the outside services the host wires clients to. Each is a
// setting of the process (an environment variable), read at every start; the
// defaults name a reserved host that never resolves, so that an installation
// that sets nothing talks to no one.
struct EndpointSetting {
  const char* variable;
  const char* defaultValue;
  // When set, the address's path must be exactly this.
  const char* requiredPath;
};

inline constexpr EndpointSetting kCloudDriveEndpoint{"QUILLMERE_CLOUD_DRIVE_ENDPOINT",
                                                     "https://cloud-drive.invalid/pvx", "/pvx"};
inline constexpr EndpointSetting kLoginEndpoint{"QUILLMERE_LOGIN_ENDPOINT",
                                                "https://login.invalid/login", nullptr};
inline constexpr EndpointSetting kLoginSecondEndpoint{"QUILLMERE_LOGIN_SECOND_ENDPOINT",
                                                      "https://login.invalid/session", nullptr};

// Why the address is not acceptable as an endpoint, or nothing when it is: an
// https URL with a host, no user information (a credential), no query and no
// fragment (where tokens travel), no blank or control character, and the
// required path when the setting has one. The reason never repeats the
// address, so that it may be logged.
std::optional<std::string> endpointProblem(const std::string& address, const char* requiredPath);

struct EndpointValue {
  std::string address;
  // Set when the setting held an address that was refused and the default is
  // used instead; a log line that never contains the refused address.
  std::optional<std::string> refusal;
};

// The address in force: the variable's value when set and acceptable,
// otherwise the default.
EndpointValue readEndpoint(const EndpointSetting& setting);

}  // namespace quillmere
