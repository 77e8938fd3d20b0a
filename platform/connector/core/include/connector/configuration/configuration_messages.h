#pragma once

#include <string>
#include <utility>

#include "connector/configuration/option_value.h"
#include "connector/message.h"

namespace connector::configuration {

// Sets the value of a key for a source through the configuration provider;
// answered with a ConfigurationSetReply.
class ConfigurationSet : public Message {
 public:
  ConfigurationSet(std::string key, OptionValue value, std::string source)
      : key(std::move(key)), value(std::move(value)), source(std::move(source)) {}
  std::string key;
  OptionValue value;
  std::string source;
};

class ConfigurationSetReply : public Message {
 public:
  explicit ConfigurationSetReply(bool changed) : changed(changed) {}
  // Whether the value in force changed.
  bool changed;
};

}  // namespace connector::configuration
