#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

// The environment's text output stream: wide text in, UTF-8 out. Its target
// is the process's standard output until a target is set, so that tests can
// capture what the libraries print without touching std::cout or std::wcout.
namespace services::io {

// The stream behind `uout`. Never destroyed, so printing from late exit code
// stays safe.
std::wostream& uoutStream();

// Bytes go to `target` from now on (not owned); null restores standard output.
// Returns the previous target (null when it was standard output). Flushes
// what was written before the switch to the old target.
std::ostream* setUoutTarget(std::ostream* target);

// `uout << x` is `uoutStream() << x`. A constant object rather than a
// reference, so that it is usable from any static initialiser.
struct UOut {
  template <typename T>
  std::wostream& operator<<(const T& value) const {
    return uoutStream() << value;
  }
  std::wostream& operator<<(std::wostream& (*manipulator)(std::wostream&)) const {
    return manipulator(uoutStream());
  }
  operator std::wostream&() const { return uoutStream(); }
  std::wostream& flush() const { return uoutStream().flush(); }
};
inline constexpr UOut uout{};

// Captures what `uout` prints for the life of the object, then restores the
// earlier target.
class UoutCapture {
 public:
  UoutCapture();
  ~UoutCapture();
  UoutCapture(const UoutCapture&) = delete;
  UoutCapture& operator=(const UoutCapture&) = delete;

  // The UTF-8 bytes printed so far.
  std::string str() const;
  // The same, decoded to wide text.
  std::wstring wstr() const;
  void clear();

 private:
  std::ostringstream buffer_;
  std::ostream* previous_;
};

// UTF-8 of wide text; code units that are no Unicode scalar value become
// U+FFFD. Decoding replaces each malformed sequence by U+FFFD as well.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace services::io
