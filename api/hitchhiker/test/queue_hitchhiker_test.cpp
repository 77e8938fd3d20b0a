/*
 * Checks who owns the message carried by a QueueHitchhiker at each stage: after construction, when
 * the request is destroyed, when requests are nested and when the message is taken out first. A
 * message class that logs its destruction makes the moment of teardown visible.
 */
#include "connector/hitchhiker/v1/queue_hitchhiker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connector/hitchhiker/v1/hitchhiker_service_provider.h"

namespace connector::hitchhiker::v1 {
namespace {

// Logs its own destruction, so the order of teardown can be read.
class Canary : public connector::Message {
 public:
  Canary(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Canary() override { log_->push_back(name_); }

 private:
  // Borrowed: the log must outlive the Canary. The tests declare it first, so it is destroyed
  // last, even when a request still holds a Canary at the end of the test.
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(QueueHitchhikerTest, TakesTheCallersMessage) {
  std::vector<std::string> log;
  std::unique_ptr<connector::Message> carried = std::make_unique<Canary>(&log, "carried");
  // Kept to show that the request holds the very same object and not a copy.
  connector::Message* raw = carried.get();
  QueueHitchhiker request("key", std::move(carried));
  EXPECT_EQ(carried, nullptr);
  EXPECT_EQ(request.message.get(), raw);
  EXPECT_EQ(request.key, "key");
}

TEST(QueueHitchhikerTest, DestroyingTheRequestDestroysACarriedMessage) {
  std::vector<std::string> log;
  auto request = std::make_unique<QueueHitchhiker>("k", std::make_unique<Canary>(&log, "carried"));
  EXPECT_TRUE(log.empty());
  request.reset();
  EXPECT_EQ(log, std::vector<std::string>{"carried"});
}

TEST(QueueHitchhikerTest, CarriesAnotherHitchhikerAndTearsDownOutsideIn) {
  std::vector<std::string> log;
  auto inner = std::make_unique<QueueHitchhiker>("inner", std::make_unique<Canary>(&log, "leaf"));
  auto outer = std::make_unique<QueueHitchhiker>("outer", std::move(inner));
  // Stops the test if the carried type is wrong, since the reference cast on the next line would
  // throw.
  ASSERT_NE(dynamic_cast<QueueHitchhiker*>(outer->message.get()), nullptr);
  EXPECT_EQ(dynamic_cast<QueueHitchhiker&>(*outer->message).key, "inner");
  // Destroying the outer request destroys the inner one, which destroys the leaf. Requests do not
  // log, so a single "leaf" entry shows that the Canary died exactly once.
  outer.reset();
  EXPECT_EQ(log, std::vector<std::string>{"leaf"});
}

TEST(QueueHitchhikerTest, MessageTakenOutSurvivesTheRequest) {
  std::vector<std::string> log;
  auto request = std::make_unique<QueueHitchhiker>("k", std::make_unique<Canary>(&log, "carried"));
  std::unique_ptr<connector::Message> taken = std::move(request->message);
  // The request now holds an empty pointer, so its destruction logs nothing; the entry appears
  // only when `taken` lets go.
  request.reset();
  EXPECT_TRUE(log.empty());
  taken.reset();
  EXPECT_EQ(log, std::vector<std::string>{"carried"});
}

}  // namespace
}  // namespace connector::hitchhiker::v1
