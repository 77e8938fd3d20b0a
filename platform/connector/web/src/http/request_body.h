#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "connector/common/data_buffer.h"
#include "connector/future.h"
#include "connector/promise.h"
#include "connector/reactive_streams/interfaces.h"
#include "web_server_impl.h"

namespace connector::http::detail {

class RequestBody;

// The connection side of a request body, told (from any thread) that the
// body's subscriber wants more, wants no more, or threw from one of its
// calls. Each call names the body, so that a late word from the body of an
// earlier request is told apart.
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual void bodyDemanded(std::weak_ptr<RequestBody> body) = 0;
  virtual void bodyCancelled(std::weak_ptr<RequestBody> body) = 0;
  // Only for calls made on a thread that is not the connection's: deliver
  // and finish return their own.
  virtual void bodyFaulted(std::weak_ptr<RequestBody> body, std::exception_ptr fault) = 0;
};

// A request body, read from its connection, for its one subscriber. The
// connection hands chunks on as it reads them: all of a body it reads whole
// before the request goes on, and after that only while the subscriber wants
// more than is kept (wanted()), so that a subscriber that waits with a bound
// of its own sees its bound pass. The body holds its subscriber and the
// subscription until the end went out or the subscriber cancelled.
//
// The subscriber is called one call at a time, on whichever thread hands
// something on or asks for it (the connection's I/O thread, or the
// subscriber's own for the chunks kept for it); a call made while another
// runs is left to the running one. A call that throws cancels the body.
class RequestBody : public reactive_streams::PublisherAPI<common::DataBuffer>,
                    public std::enable_shared_from_this<RequestBody> {
 public:
  RequestBody(std::shared_ptr<Gate> gate, std::weak_ptr<BodySource> source);
  ~RequestBody() override;

  Future<bool> getFuture() override;
  void subscribe(
      std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>> subscriber) override;

  // For the connection, on its I/O thread. deliver and finish return the
  // exception that a call of the subscriber threw while they ran, if any.
  bool wanted() const;
  std::exception_ptr deliver(common::DataBuffer&& chunk);
  // Ends the body: complete without an error, failed with one. Only the
  // first end counts. A failure goes out at once (chunks not yet taken are
  // dropped); the completion follows the chunks.
  std::exception_ptr finish(std::exception_ptr error);

 private:
  // What the subscriber has been told. In kEnded and kCancelled it is let go,
  // with its subscription, and told nothing more.
  //   kWaiting -> kSubscribing   subscribe
  //   kSubscribing -> kFlowing   onSubscribe goes out
  //   kFlowing -> kEnded         onComplete or onError goes out
  //   kSubscribing | kFlowing -> kCancelled
  //                              cancel, request(0) (after its onError), or a
  //                              call of the subscriber's that threw
  enum class Phase { kWaiting, kSubscribing, kFlowing, kEnded, kCancelled };
  class BodySubscription;
  using Subscriber = reactive_streams::SubscriberAPI<common::DataBuffer>;

  void request(std::uint64_t n);
  void cancel();
  // Makes the calls that are due, unless another thread is making them.
  // Releases the lock; what the body let go is destroyed after that.
  std::exception_ptr drain(std::unique_lock<std::mutex> lock);
  void letGo(std::vector<std::shared_ptr<void>>& released);
  void tellSource(void (BodySource::*what)(std::weak_ptr<RequestBody>));
  // A subscriber's call that threw on the thread that asks.
  void tellFault(const std::exception_ptr& fault);

  const std::shared_ptr<Gate> gate_;
  const std::weak_ptr<BodySource> source_;
  mutable std::mutex mutex_;
  Phase phase_ = Phase::kWaiting;
  std::shared_ptr<Subscriber> subscriber_;
  std::shared_ptr<BodySubscription> subscription_;
  std::deque<common::DataBuffer> kept_;
  std::uint64_t demand_ = 0;
  std::optional<std::exception_ptr> end_;  // set by finish: null for complete
  std::exception_ptr refusal_;             // what request(0) is answered with
  bool calling_ = false;                   // a thread is making the due calls
  Promise<bool> completion_;
};

}  // namespace connector::http::detail
