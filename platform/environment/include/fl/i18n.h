#pragma once

#include <string>

// Text conversion of the environment between its UTF-16 strings and byte
// strings in a named encoding.
namespace fl::i18n {

template <typename Narrow, typename Wide>
class converter;

// Converts UTF-16 text to bytes of one encoding. Only UTF-8 is offered here.
template <>
class converter<char, wchar_t> {
 public:
  // Throws std::invalid_argument "Unsupported encoding: <name>" for any
  // encoding but "UTF-8". With `strict`, an unpaired surrogate throws
  // std::range_error "Invalid UTF-16 text."; otherwise it becomes U+FFFD.
  converter(const std::string& encoding, bool strict);

  const std::string& encoding() const { return encoding_; }
  std::string to_bytes(const std::u16string& text) const;

 private:
  std::string encoding_;
  bool strict_;
};

converter<char, wchar_t> codecvt_ustring_to_string(const std::string& encoding, bool strict);

// UTF-8 to UTF-16; malformed bytes become U+FFFD.
std::u16string utf8_to_utf16(const std::string& bytes);

}  // namespace fl::i18n
