/*
 * Builds an MD5 checksum from a sequence of strings and integers, fed in one at a time, and
 * returns it as four 32-bit words.
 */
#include "dravnik/dk_types_checksum.h"

#include <Poco/MD5Engine.h>

struct dkChecksumBuilder::Impl {
  Poco::MD5Engine engine;
};

dkChecksumBuilder::dkChecksumBuilder() : impl_(new Impl) {}

dkChecksumBuilder::~dkChecksumBuilder() { delete impl_; }

dkChecksumBuilder& dkChecksumBuilder::add(const std::string& item) {
  // The length goes first to keep neighbours apart: "ab", "c" and "a", "bc" would otherwise give
  // the same bytes.
  add(static_cast<std::int64_t>(item.size()));
  impl_->engine.update(item);
  return *this;
}

dkChecksumBuilder& dkChecksumBuilder::add(std::int64_t item) {
  unsigned char bytes[8];
  auto u = static_cast<std::uint64_t>(item);
  // Lowest byte first whatever the machine's byte order, so checksums agree between platforms.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(u >> (8 * i));
  impl_->engine.update(bytes, sizeof bytes);
  return *this;
}

dkChecksumValue dkChecksumBuilder::value() {
  // Poco resets the engine here, so a second call does not repeat the value but gives that of an
  // empty sequence.
  const Poco::DigestEngine::Digest& d = impl_->engine.digest();
  dkChecksumValue v;
  for (std::size_t w = 0; w < 4; ++w) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b) word |= std::uint32_t(d[w * 4 + b]) << (8 * b);
    v.words[w] = word;
  }
  return v;
}

dkChecksumValue dkChecksumOf(const std::string& text) {
  dkChecksumBuilder b;
  b.add(text);
  return b.value();
}
