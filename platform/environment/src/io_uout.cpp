#include "services/io/uout.h"

#include <iostream>
#include <mutex>
#include <streambuf>

namespace services::io {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

void appendUtf8(char32_t c, std::string& out) {
  if (!isScalarValue(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Converts every wide character as it comes, so nothing waits in a buffer of
// its own when the target is switched or the process ends.
class Utf8StreamBuf : public std::wstreambuf {
 public:
  std::ostream* setTarget(std::ostream* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    out().flush();
    std::ostream* previous = target_;
    target_ = target;
    return previous;
  }

 protected:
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
  std::ostream& out() { return target_ != nullptr ? *target_ : std::cout; }

  std::mutex mutex_;
  std::ostream* target_ = nullptr;
};

Utf8StreamBuf& uoutBuffer() {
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

std::wstring fromUtf8(const std::string& text) {
  std::wstring out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < n &&
           (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
      ++taken;
    }
    const bool complete = taken == length;
    out.push_back(
        static_cast<wchar_t>(complete && c >= minimum && isScalarValue(c) ? c : kReplacement));
    i += taken;
  }
  return out;
}

}  // namespace services::io
