// Posts arbitrary bodies to the container HTTP stage, whose next hop keeps
// the request it reads and answers each entry with its content. Whatever the
// stage accepts must be answered 200 with JSON that the platform's parser
// (POCO) reads back to those contents, name by name and in order; anything
// else must get one of its two 400s. Where POCO accepts the body too, it must
// read the same messages from it: the same names, entries, contents and
// properties (texts alike byte for byte, truth values alike, numbers of
// POCO's own kind alike, the stage keeping their literal text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include "connector/connector.h"
#include "connector/container/v1/container_request.h"
#include "connector/http/http_response.h"
#include "connector/reactive_streams/reactive_streams.h"
#include "connector/stand_in/mobile_route_hops.h"

namespace {

using connector::Address;
using connector::Future;
using connector::Message;
using connector::common::DataBuffer;
using connector::container::v1::ContainerEntry;
using connector::container::v1::ContainerRequest;
using connector::container::v1::ContainerResponse;
using Messages = std::map<std::string, std::vector<ContainerEntry>>;

void require(bool condition) {
  if (!condition) std::abort();
}

// Keeps the request it gets and answers each entry with its content.
class Echo : public connector::container::v1::ContainerServiceProvider {
 public:
  using ContainerServiceProvider::handle;
  Future<std::unique_ptr<Message>> handle(std::unique_ptr<ContainerRequest>&& request, Address&&,
                                          std::shared_ptr<connector::Context>&&) override {
    auto response = std::make_unique<ContainerResponse>();
    for (const auto& [name, entries] : request->entries) {
      auto& replies = response->replies[name];
      for (const auto& entry : entries) {
        replies.push_back(std::make_unique<connector::stand_in::TextMessage>(entry.content));
      }
    }
    received = std::move(request);
    return connector::makeReadyFuture(std::unique_ptr<Message>(std::move(response)));
  }

  std::unique_ptr<ContainerRequest> received;
};

struct Stage {
  Stage() {
    connector->addServiceProvider(
        "stage", std::make_shared<connector::stand_in::ContainerHttpProvider>(pool));
    connector->addServiceProvider("next", echo);
  }

  std::shared_ptr<connector::stand_in::WorkerPool> pool =
      std::make_shared<connector::stand_in::WorkerPool>(1);
  std::shared_ptr<connector::Connector> connector = std::make_shared<connector::Connector>("fuzz");
  std::shared_ptr<Echo> echo = std::make_shared<Echo>();
};

Poco::JSON::Object::Ptr objectOf(const Poco::Dynamic::Var& value) {
  require(value.type() == typeid(Poco::JSON::Object::Ptr));
  return value.extract<Poco::JSON::Object::Ptr>();
}

Poco::JSON::Array::Ptr arrayOf(const Poco::Dynamic::Var& value) {
  require(value.type() == typeid(Poco::JSON::Array::Ptr));
  return value.extract<Poco::JSON::Array::Ptr>();
}

// POCO's parser cuts a member name short at U+0000 (its values keep it),
// so names that hold one are not looked for in what it reads.
bool namesWithNul(const Messages& messages) {
  for (const auto& [name, entries] : messages) {
    if (name.find('\0') != std::string::npos) return true;
  }
  return false;
}

// The reply is JSON that names each name of the request, with each entry's
// content.
void checkReply(const std::string& reply, const Messages& messages) {
  Poco::JSON::Parser parser;
  const Poco::JSON::Object::Ptr root = objectOf(parser.parse(reply));
  require(root->size() == 1);
  const Poco::JSON::Object::Ptr replies = objectOf(root->get("replies"));
  if (namesWithNul(messages)) return;
  require(replies->size() == messages.size());
  for (const auto& [name, entries] : messages) {
    const Poco::JSON::Array::Ptr list = arrayOf(replies->get(name));
    require(list->size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Poco::Dynamic::Var text = list->get(static_cast<unsigned>(i));
      require(text.isString() && text.extract<std::string>() == entries[i].content);
    }
  }
}

// A content or property value as POCO read it and as the stage keeps it.
void checkScalar(const Poco::Dynamic::Var& value, const std::string& kept) {
  if (value.isString()) {
    require(value.extract<std::string>() == kept);
  } else if (value.type() == typeid(bool)) {
    require(kept == (value.extract<bool>() ? "true" : "false"));
  } else {
    // Integers POCO cannot hold it reads as others (2^64 as 0), so only its
    // floating-point values are compared.
    require(value.isNumeric() && !kept.empty() &&
            (kept[0] == '-' || (kept[0] >= '0' && kept[0] <= '9')));
    if (value.type() == typeid(double)) {
      require(std::strtod(kept.c_str(), nullptr) == value.extract<double>());
    }
  }
}

void checkAgainstPoco(const Poco::Dynamic::Var& body, const Messages& messages) {
  const Poco::JSON::Object::Ptr names = objectOf(objectOf(body)->get("messages"));
  require(names->size() == messages.size());
  for (const auto& [name, entries] : messages) {
    const Poco::JSON::Array::Ptr list = arrayOf(names->get(name));
    require(list->size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const ContainerEntry& entry = entries[i];
      const Poco::JSON::Object::Ptr object = objectOf(list->get(static_cast<unsigned>(i)));
      if (object->has("content")) {
        checkScalar(object->get("content"), entry.content);
      } else {
        require(entry.content.empty());
      }
      const Poco::Dynamic::Var properties =
          object->has("properties") ? object->get("properties") : Poco::Dynamic::Var();
      if (properties.type() != typeid(Poco::JSON::Object::Ptr)) {
        require(entry.properties.empty());
        continue;
      }
      const Poco::JSON::Object::Ptr map = objectOf(properties);
      require(map->size() == entry.properties.size());
      for (const auto& [key, value] : entry.properties) {
        require(map->has(key));
        checkScalar(map->get(key), value);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Stage stage;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto request = std::make_unique<connector::http::HttpRequest>();
  request->method = "post";
  request->body = connector::reactive_streams::makeOneShotPublisher(DataBuffer(text));
  stage.echo->received.reset();
  std::unique_ptr<Message> reply =
      stage.connector
          ->handle(std::unique_ptr<Message>(std::move(request)), Address("stage", "next"),
                   stage.connector->newContext())
          .get();
  auto* response = dynamic_cast<connector::http::HttpResponse*>(reply.get());
  require(response != nullptr);
  const std::string body = connector::stand_in::readWholeBody(std::move(response->body));
  if (response->status != 200) {
    require(response->status == 400 && stage.echo->received == nullptr);
    require(body == "Unreadable container request." || body == "Too many container messages.");
    return 0;
  }
  require(stage.echo->received != nullptr);
  const Messages& messages = stage.echo->received->entries;
  checkReply(body, messages);
  // Any member name of the text may hold U+0000, which POCO would cut short.
  if (text.find("\\u0000") != std::string::npos) return 0;
  Poco::Dynamic::Var reference;
  try {
    Poco::JSON::Parser parser;
    reference = parser.parse(text);
  } catch (const Poco::Exception&) {
    return 0;
  }
  checkAgainstPoco(reference, messages);
  return 0;
}
