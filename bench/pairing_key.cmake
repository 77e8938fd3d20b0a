# Sealing and opening against OpenSSL's plain Base64 and memcpy, frame
# sealing against an identity transform, and the cost of a key change.
tw_add_benchmark(pairing_key_bench
  SOURCES pairing_key_bench.cpp
  LIBS tw::orbisan tw::connector_platform tw::ostrel_environment OpenSSL::Crypto)
