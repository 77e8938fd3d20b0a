# Sealing and opening against OpenSSL's plain Base64 and memcpy, frame
# sealing against an identity transform, and the cost of a key change.
tw_add_benchmark(pairing_key_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pairing_key_bench.cpp
  LIBS orbisan connector_platform ostrel_environment OpenSSL::Crypto)
