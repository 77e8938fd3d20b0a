#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "connector/common/data_buffer.h"
#include "connector/future.h"
#include "connector/promise.h"
#include "connector/reactive_streams/interfaces.h"
#include "web_server_impl.h"

namespace connector::http::detail {

// The connection side of a request body: told (from any thread) that the
// subscriber wants more, or wants no more.
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual void bodyDemanded() = 0;
  virtual void bodyCancelled() = 0;
};

// A request body read from its connection as its one subscriber asks for
// chunks. The connection reads only while there is demand, so a subscriber
// that waits with a bound of its own sees its bound pass. The chunks and the
// end are handed on from the connection's I/O thread.
class RequestBody : public reactive_streams::PublisherAPI<common::DataBuffer>,
                    public std::enable_shared_from_this<RequestBody> {
 public:
  RequestBody(std::shared_ptr<Gate> gate, std::weak_ptr<BodySource> source);
  ~RequestBody() override;

  Future<bool> getFuture() override;
  void subscribe(
      std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber) override;

  // Makes the body whole already: the chunk and the end then go to the
  // subscriber on the thread that asks for them, with no read of the
  // connection. For a body that came in with its head.
  void preload(common::DataBuffer&& whole);

  // For the connection, on its I/O thread.
  bool wanted() const;
  void deliver(common::DataBuffer&& chunk);
  // Ends the body: complete without an error, failed with one. Only the
  // first end counts.
  void finish(std::exception_ptr error);
  bool finished() const;

 private:
  class BodySubscription;
  void request(std::uint64_t n);
  void cancel();

  const std::shared_ptr<Gate> gate_;
  const std::weak_ptr<BodySource> source_;
  mutable std::mutex mutex_;
  std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber_;
  bool subscribed_ = false;
  std::uint64_t demand_ = 0;
  bool cancelled_ = false;
  bool finished_ = false;
  std::optional<common::DataBuffer> preloaded_;
  std::exception_ptr error_;
  Promise<bool> completion_;
};

}  // namespace connector::http::detail
