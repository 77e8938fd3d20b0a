/*
 * Provides a wide output stream whose text leaves as UTF-8, on std::cout or on a target chosen at
 * run time. The stream writes into one shared buffer object, which converts each piece and
 * forwards it under a lock. UoutCapture redirects the output into a string for its lifetime.
 */
#include "services/io/uout.h"

#include <iostream>
#include <mutex>
#include <streambuf>

#include "services/io/utf8_codec.h"

namespace services::io {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A character that has no UTF-8 form goes out as the replacement character.
void appendUtf8(char32_t c, std::string& out) {
  utf8::append(out, utf8::isScalarValue(c) ? c : kReplacement);
}

// Converts every wide character as it comes, so nothing waits in a buffer of
// its own when the target is switched or the process ends.
class Utf8StreamBuf : public std::wstreambuf {
 public:
  std::ostream* setTarget(std::ostream* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Flushes the old target before it is replaced. Null stands for std::cout, both as argument
    // and as result, so passing the result back restores the earlier state.
    out().flush();
    std::ostream* previous = target_;
    target_ = target;
    return previous;
  }

 protected:
  // The buffer sets up no put area, so single characters arrive here and take the same path as
  // strings.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    wchar_t w = traits_type::to_char_type(c);
    xsputn(&w, 1);
    return c;
  }

  std::streamsize xsputn(const wchar_t* s, std::streamsize n) override {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(n));
    for (std::streamsize i = 0; i < n; ++i) appendUtf8(static_cast<char32_t>(s[i]), bytes);
    // Conversion is done by now; the lock keeps the bytes of one call together and the target
    // unchanged during the write.
    std::lock_guard<std::mutex> lock(mutex_);
    out().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return n;
  }

  int sync() override {
    std::lock_guard<std::mutex> lock(mutex_);
    out().flush();
    return 0;
  }

 private:
  // Callers hold mutex_, since setTarget may change the pointer.
  std::ostream& out() { return target_ != nullptr ? *target_ : std::cout; }

  std::mutex mutex_;
  std::ostream* target_ = nullptr;
};

Utf8StreamBuf& uoutBuffer() {
  // Not destroyed, so output from static destructors still finds it.
  static Utf8StreamBuf* buffer = new Utf8StreamBuf();
  return *buffer;
}

}  // namespace

std::wostream& uoutStream() {
  static std::wostream* stream = new std::wostream(&uoutBuffer());
  return *stream;
}

std::ostream* setUoutTarget(std::ostream* target) {
  uoutStream().flush();
  return uoutBuffer().setTarget(target);
}

UoutCapture::UoutCapture() : previous_(setUoutTarget(&buffer_)) {}

// Captures can nest if they end in reverse order, each putting back the target it found.
UoutCapture::~UoutCapture() { setUoutTarget(previous_); }

std::string UoutCapture::str() const {
  uoutStream().flush();
  return buffer_.str();
}

std::wstring UoutCapture::wstr() const { return fromUtf8(str()); }

void UoutCapture::clear() {
  uoutStream().flush();
  buffer_.str(std::string());
}

std::string toUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) appendUtf8(static_cast<char32_t>(w), out);
  return out;
}

// Each malformed sequence becomes one replacement character.
std::wstring fromUtf8(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A negative value marks malformed input; the length still tells how many bytes to skip.
    const utf8::Decoded d = utf8::decodeAt(text, i);
    out.push_back(
        static_cast<wchar_t>(d.value < 0 ? kReplacement : static_cast<char32_t>(d.value)));
    i += d.length;
  }
  return out;
}

}  // namespace services::io
