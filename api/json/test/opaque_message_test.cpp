/*
 * Checks that a message alone can keep its body stream alive and lets go of it when destroyed,
 * using a stub stream that reports its own destruction.
 */
#include "connector/json/opaque_message.h"

#include <gtest/gtest.h>

#include <memory>

#include "connector/common/data_buffer.h"
#include "connector/json/opaque_service_provider.h"
#include "connector/reactive_streams/publisher.h"

namespace connector::json {
namespace {

class EmptyStream : public reactive_streams::PublisherAPI<common::DataBuffer> {
 public:
  explicit EmptyStream(bool* destroyed) : destroyed_(destroyed) {}
  ~EmptyStream() override { *destroyed_ = true; }
  Future<bool> getFuture() override { return makeReadyFuture(true); }
  void subscribe(std::shared_ptr<reactive_streams::SubscriberAPI<common::DataBuffer>>) override {}

 private:
  bool* destroyed_;
};

TEST(OpaqueMessageTest, KeepsItsBodyStreamAliveUntilDestroyed) {
  bool destroyed = false;
  auto body = std::make_shared<EmptyStream>(&destroyed);
  // A weak pointer allows the later comparison without owning the stream.
  std::weak_ptr<EmptyStream> watch = body;
  auto message = std::make_unique<OpaqueMessage>("session.NewSession", body);
  // Leaves the message as sole owner; otherwise the last check would fail.
  body.reset();

  EXPECT_FALSE(destroyed);
  EXPECT_EQ(message->typeName, "session.NewSession");
  // lock() makes a second owner only until this statement ends.
  EXPECT_EQ(message->body.get(), watch.lock().get());
  message.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace connector::json
