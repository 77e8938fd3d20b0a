#pragma once

#include <array>
#include <cstdint>
#include <string>

// A 128-bit checksum as the tool keeps it: four 32-bit words.
struct dkChecksumValue {
  std::array<std::uint32_t, 4> words{};

  friend bool operator==(const dkChecksumValue&, const dkChecksumValue&) = default;
};

// One checksum the tool computed, with what it was computed over; callers that
// compare checksums use `value` only.
struct dkChecksumRecord {
  dkChecksumValue value;
  std::string description;
};

// Accumulates text and answers its 128-bit digest (MD5). Not a security
// measure: the tool uses checksums to notice change.
class dkChecksumBuilder {
 public:
  dkChecksumBuilder();
  ~dkChecksumBuilder();
  dkChecksumBuilder(const dkChecksumBuilder&) = delete;
  dkChecksumBuilder& operator=(const dkChecksumBuilder&) = delete;

  // Each item is length-prefixed, so ("ab","c") and ("a","bc") differ.
  dkChecksumBuilder& add(const std::string& item);
  dkChecksumBuilder& add(std::int64_t item);
  dkChecksumValue value();

 private:
  struct Impl;
  Impl* impl_;
};

// The digest of one text.
dkChecksumValue dkChecksumOf(const std::string& text);
