#pragma once

#include <string>

namespace kf::zero::io {

// Where a serializer writes its text.
class SerializationOutput {
 public:
  // Output that replaces the content of `target` with UTF-8 text. `target`
  // must outlive the serialization.
  static SerializationOutput forUTF8String(std::string& target) {
    return SerializationOutput(target);
  }

  void write(const std::string& utf8) const { *target_ = utf8; }

 private:
  explicit SerializationOutput(std::string& target) : target_(&target) {}
  std::string* target_;
};

}  // namespace kf::zero::io
