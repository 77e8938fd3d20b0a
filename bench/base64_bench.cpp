// Base64 of the connector common library against OpenSSL's block functions,
// on the sizes of a small message, a typical body and a large transfer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>

#include "connector/common/base64.h"

namespace {

using connector::common::DataBuffer;

// The fixed seed gives both libraries the same bytes in every run. Each byte is the low eight bits
// of one generator output.
DataBuffer randomData(std::size_t n) {
  std::mt19937 random(42);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return DataBuffer(bytes);
}

// n is the raw size for decoding too, not the length of the Base64 text, so encode and decode
// rates use the same unit.
void setBytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void encodeConnector(benchmark::State& state, std::size_t n) {
  const DataBuffer data = randomData(n);
  for (auto _ : state) {
    DataBuffer text = connector::common::base64encode(data);
    benchmark::DoNotOptimize(text.data);
  }
  setBytes(state, n);
}

// Includes the allocation of the output, as the connector's function does.
void encodeOpenssl(benchmark::State& state, std::size_t n) {
  const DataBuffer data = randomData(n);
  for (auto _ : state) {
    DataBuffer text;
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // appends. For 1024 bytes: 342 * 4 + 1 = 1369.
    text.reserve((n + 2) / 3 * 4 + 1);
    const int length = EVP_EncodeBlock(text.getData(), data.data, static_cast<int>(n));
    // The returned length leaves out the NUL.
    text.size = static_cast<std::size_t>(length);
    benchmark::DoNotOptimize(text.data);
  }
  setBytes(state, n);
}

void decodeConnector(benchmark::State& state, std::size_t n) {
  // The text is encoded once before the loop, so only decoding is timed.
  const DataBuffer text = connector::common::base64encode(randomData(n));
  for (auto _ : state) {
    DataBuffer data = connector::common::base64decode(text);
    benchmark::DoNotOptimize(data.data);
  }
  setBytes(state, n);
}

void decodeOpenssl(benchmark::State& state, std::size_t n) {
  const DataBuffer text = connector::common::base64encode(randomData(n));
  for (auto _ : state) {
    DataBuffer data;
    // Three bytes per four characters, plus one spare: 1368 characters give 342 * 3 + 1 = 1027.
    // This leaves room for the zero bytes EVP_DecodeBlock writes for padding.
    data.reserve(text.size / 4 * 3 + 1);
    const int length = EVP_DecodeBlock(data.getData(), text.data, static_cast<int>(text.size));
    // EVP_DecodeBlock returns -1 on malformed text; a direct cast would turn that into a huge
    // size.
    data.size = length < 0 ? 0 : static_cast<std::size_t>(length);
    benchmark::DoNotOptimize(data.data);
  }
  setBytes(state, n);
}

constexpr std::size_t k1KiB = 1024;
constexpr std::size_t k64KiB = 64 * 1024;
// Both this size and its Base64 length still fit the int that OpenSSL's block functions take.
constexpr std::size_t k16MiB = 16 * 1024 * 1024;

// Each connector and OpenSSL pair shares the part of the name before the colon, so their results
// can be matched.
BENCHMARK_CAPTURE(encodeConnector, 1KiB, k1KiB)->Name("encode/1KiB:connector");
BENCHMARK_CAPTURE(encodeOpenssl, 1KiB, k1KiB)->Name("encode/1KiB:openssl");
BENCHMARK_CAPTURE(encodeConnector, 64KiB, k64KiB)->Name("encode/64KiB:connector");
BENCHMARK_CAPTURE(encodeOpenssl, 64KiB, k64KiB)->Name("encode/64KiB:openssl");
BENCHMARK_CAPTURE(encodeConnector, 16MiB, k16MiB)->Name("encode/16MiB:connector");
BENCHMARK_CAPTURE(encodeOpenssl, 16MiB, k16MiB)->Name("encode/16MiB:openssl");
BENCHMARK_CAPTURE(decodeConnector, 1KiB, k1KiB)->Name("decode/1KiB:connector");
BENCHMARK_CAPTURE(decodeOpenssl, 1KiB, k1KiB)->Name("decode/1KiB:openssl");
BENCHMARK_CAPTURE(decodeConnector, 64KiB, k64KiB)->Name("decode/64KiB:connector");
BENCHMARK_CAPTURE(decodeOpenssl, 64KiB, k64KiB)->Name("decode/64KiB:openssl");
BENCHMARK_CAPTURE(decodeConnector, 16MiB, k16MiB)->Name("decode/16MiB:connector");
BENCHMARK_CAPTURE(decodeOpenssl, 16MiB, k16MiB)->Name("decode/16MiB:openssl");

}  // namespace

BENCHMARK_MAIN();
