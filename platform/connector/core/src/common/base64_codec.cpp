#include "base64_codec.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace connector::common::base64_detail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit input value, in memory order.
constexpr std::array<std::uint16_t, 4096> makePairTable() {
  std::array<std::uint16_t, 4096> table{};
  for (unsigned v = 0; v < 4096; ++v) {
    table[v] = static_cast<std::uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]) |
                                          static_cast<unsigned char>(kAlphabet[v & 63]) << 8);
  }
  return table;
}
constexpr auto kPairs = makePairTable();

constexpr std::uint32_t kBad = 0x01000000;

// The contribution of one character at position pos of a quartet to the three
// decoded bytes, laid out as they sit in memory (little-endian word), or kBad.
constexpr std::array<std::uint32_t, 256> makeDecodeTable(int pos) {
  std::array<std::uint32_t, 256> table{};
  for (auto& entry : table) entry = kBad;
  for (std::uint32_t v = 0; v < 64; ++v) {
    std::uint32_t bits = 0;
    switch (pos) {
      case 0:
        bits = v << 2;
        break;
      case 1:
        bits = (v >> 4) | ((v & 0xf) << 12);
        break;
      case 2:
        bits = ((v >> 2) << 8) | ((v & 3) << 22);
        break;
      default:
        bits = v << 16;
        break;
    }
    table[static_cast<unsigned char>(kAlphabet[v])] = bits;
  }
  return table;
}
constexpr auto kDecode0 = makeDecodeTable(0);
constexpr auto kDecode1 = makeDecodeTable(1);
constexpr auto kDecode2 = makeDecodeTable(2);
constexpr auto kDecode3 = makeDecodeTable(3);

inline std::uint64_t loadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline void store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

inline void encodeTriple(const std::uint8_t* in, std::uint8_t* out) {
  const std::uint32_t t = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
  store16(out, kPairs[t >> 12]);
  store16(out + 2, kPairs[t & 0xfff]);
}

// Encodes the last n (< 3) bytes with '=' padding.
inline void encodeTail(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n == 0) return;
  const std::uint32_t t = std::uint32_t{in[0]} << 16 | (n == 2 ? std::uint32_t{in[1]} << 8 : 0);
  out[0] = kAlphabet[t >> 18];
  out[1] = kAlphabet[(t >> 12) & 63];
  out[2] = n == 2 ? kAlphabet[(t >> 6) & 63] : '=';
  out[3] = '=';
}

// Encodes the whole triples in [in, in + n) (n a multiple of 3).
void encodeTriplesScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const std::uint8_t* const end = in + n;
  // Six bytes per step through one 8-byte load; stop while 8 are readable.
  while (end - in >= 8) {
    const std::uint64_t x = loadBigEndian64(in);
    store16(out, kPairs[(x >> 52) & 0xfff]);
    store16(out + 2, kPairs[(x >> 40) & 0xfff]);
    store16(out + 4, kPairs[(x >> 28) & 0xfff]);
    store16(out + 6, kPairs[(x >> 16) & 0xfff]);
    in += 6;
    out += 8;
  }
  for (; in < end; in += 3, out += 4) encodeTriple(in, out);
}

inline std::uint32_t decodeQuartet(const std::uint8_t* in) {
  return kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
}

// Decodes n / 4 quartets without padding; false on a bad character.
// Writes 4 bytes per quartet (one beyond its 3), covered by kDecodeSlack.
bool decodeQuartetsScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  std::uint32_t errors = 0;
  const std::uint8_t* const end = in + n;
  while (end - in >= 16) {
    const std::uint32_t a = decodeQuartet(in);
    const std::uint32_t b = decodeQuartet(in + 4);
    const std::uint32_t c = decodeQuartet(in + 8);
    const std::uint32_t d = decodeQuartet(in + 12);
    std::memcpy(out, &a, 4);
    std::memcpy(out + 3, &b, 4);
    std::memcpy(out + 6, &c, 4);
    std::memcpy(out + 9, &d, 4);
    errors |= a | b | c | d;
    in += 16;
    out += 12;
  }
  for (; in < end; in += 4, out += 3) {
    const std::uint32_t a = decodeQuartet(in);
    std::memcpy(out, &a, 4);
    errors |= a;
  }
  return (errors & kBad) == 0;
}

// The final quartet, which may end in "=" or "=="; returns the bytes written
// or -1.
std::ptrdiff_t decodeLastQuartet(const std::uint8_t* in, std::uint8_t* out) {
  std::uint8_t quartet[4] = {in[0], in[1], in[2], in[3]};
  int padding = 0;
  if (quartet[3] == '=') {
    padding = quartet[2] == '=' ? 2 : 1;
    quartet[3] = 'A';
    if (padding == 2) quartet[2] = 'A';
  }
  const std::uint32_t bits = decodeQuartet(quartet);
  if (bits & kBad) return -1;
  std::uint8_t bytes[4];
  std::memcpy(bytes, &bits, 4);
  const int count = 3 - padding;
  std::memcpy(out, bytes, count);
  return count;
}

std::ptrdiff_t decodeWith(bool (*bulk)(const std::uint8_t*, std::size_t, std::uint8_t*),
                          const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  if (n % 4 != 0) return -1;
  if (n == 0) return 0;
  const std::size_t body = n - 4;
  if (!bulk(in, body, out)) return -1;
  const std::ptrdiff_t last = decodeLastQuartet(in + body, out + body / 4 * 3);
  if (last < 0) return -1;
  return static_cast<std::ptrdiff_t>(body / 4 * 3) + last;
}

// Vector kernels: 24 bytes become 32 characters per step and back. The
// character classification and the bit packing follow the well-known
// shuffle/multiply-add formulation of Base64 for 256-bit registers.
__attribute__((target("avx2"))) inline __m256i encodeIndicesToAscii(__m256i indices) {
  __m256i result = _mm256_subs_epu8(indices, _mm256_set1_epi8(51));
  const __m256i less = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), indices);
  result = _mm256_or_si256(result, _mm256_and_si256(less, _mm256_set1_epi8(13)));
  const __m256i shift =
      _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                       'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm256_add_epi8(_mm256_shuffle_epi8(shift, result), indices);
}

__attribute__((target("avx2"))) void encodeTriplesAvx2(const std::uint8_t* in, std::size_t n,
                                                       std::uint8_t* out) {
  const std::uint8_t* const end = in + n;
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                          2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // Each step reads 28 bytes (two 16-byte loads 12 apart) and uses 24.
  while (end - in >= 28) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
    __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
    const __m256i t0 = _mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00));
    const __m256i t1 = _mm256_mulhi_epu16(t0, _mm256_set1_epi32(0x04000040));
    const __m256i t2 = _mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0));
    const __m256i t3 = _mm256_mullo_epi16(t2, _mm256_set1_epi32(0x01000010));
    v = encodeIndicesToAscii(_mm256_or_si256(t1, t3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    in += 24;
    out += 32;
  }
  encodeTriplesScalar(in, static_cast<std::size_t>(end - in), out);
}

__attribute__((target("avx2"))) bool decodeQuartetsAvx2(const std::uint8_t* in, std::size_t n,
                                                        std::uint8_t* out) {
  const std::uint8_t* const end = in + n;
  const __m256i lutLo =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lutHi =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lutRoll =
      _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                       -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask2F = _mm256_set1_epi8(0x2f);
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                        1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  while (end - in >= 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(v, 4), mask2F);
    const __m256i loNibbles = _mm256_and_si256(v, mask2F);
    const __m256i hi = _mm256_shuffle_epi8(lutHi, hiNibbles);
    const __m256i lo = _mm256_shuffle_epi8(lutLo, loNibbles);
    if (!_mm256_testz_si256(lo, hi)) return false;
    const __m256i slash = _mm256_cmpeq_epi8(v, mask2F);
    v = _mm256_add_epi8(v, _mm256_shuffle_epi8(lutRoll, _mm256_add_epi8(slash, hiNibbles)));
    const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, pack), gather);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    in += 32;
    out += 24;
  }
  return decodeQuartetsScalar(in, static_cast<std::size_t>(end - in), out);
}

using EncodeKernel = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*);
using DecodeKernel = bool (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

// Chosen on first use rather than during static initialisation, which may
// already encode (another library's initialiser, before the processor's
// features are known); the pairing-key stream chooses its kernel the same way.
EncodeKernel encodeKernel() {
  static const EncodeKernel chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? encodeTriplesAvx2 : encodeTriplesScalar;
  }();
  return chosen;
}

DecodeKernel decodeKernel() {
  static const DecodeKernel chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? decodeQuartetsAvx2 : decodeQuartetsScalar;
  }();
  return chosen;
}

void encodeWith(EncodeKernel triples, const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  const std::size_t whole = n / 3 * 3;
  triples(in, whole, out);
  encodeTail(in + whole, n - whole, out + whole / 3 * 4);
}

}  // namespace

void encode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  encodeWith(encodeKernel(), in, n, out);
}

void encodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  encodeWith(encodeTriplesScalar, in, n, out);
}

std::ptrdiff_t decode(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  return decodeWith(decodeKernel(), in, n, out);
}

std::ptrdiff_t decodeScalar(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  return decodeWith(decodeQuartetsScalar, in, n, out);
}

}  // namespace connector::common::base64_detail
