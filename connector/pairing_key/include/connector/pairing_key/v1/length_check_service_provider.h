#pragma once

// The container-stage check that tells a client paired with an older key so.
// Safe for concurrent requests; the key's length follows the setting from the
// configuration service's thread, and only the length is ever kept.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "connector/configuration/configuration.h"
#include "connector/container/v1/container_service_provider.h"
#include "connector/pairing_key/orbisan_export.h"
#include "connector/reactive_streams/interfaces.h"

namespace connector::pairing_key {
namespace detail {
class SharedKeyLength;
}

namespace v1 {

// The container-stage hop that tells a client paired with an older key so: a
// request with a "ClientType" entry passes only when the first value of that
// entry declares (property "pklen", else "PKLEN") the length of the
// configured key, or declares nothing while a key is configured. Otherwise
// the reply fails with std::runtime_error "Incorrect pairing key.". Requests
// without "ClientType" pass whatever the key. A declared length that is not
// a number throws the std::invalid_argument or std::out_of_range of the
// number parser out of handle. Only the key's length is kept, never the key.
class ORBISAN_API LengthCheckServiceProvider : public container::v1::ContainerServiceProvider {
 public:
  explicit LengthCheckServiceProvider(const std::string& key);
  // Follows "connector.pairingKey.key" after putting its empty default under
  // the source "default". The pointer is not kept.
  explicit LengthCheckServiceProvider(std::shared_ptr<configuration::Configuration> configuration);
  ~LengthCheckServiceProvider() override;

  // Always a failed future: "LengthCheckServiceProvider response handler not
  // implemented.".
  Future<std::unique_ptr<Message>> handle(
      std::unique_ptr<container::v1::ContainerResponse>&& response, Address&& address,
      std::shared_ptr<Context>&& context) override;
  Future<std::unique_ptr<Message>> handle(
      std::unique_ptr<container::v1::ContainerRequest>&& request, Address&& address,
      std::shared_ptr<Context>&& context) override;

 private:
  std::vector<std::shared_ptr<reactive_streams::Canceller>> cancellers_;
  // Shared with the setting callback, which must never reach this object.
  std::shared_ptr<detail::SharedKeyLength> keyLength_;
};

}  // namespace v1
}  // namespace connector::pairing_key
