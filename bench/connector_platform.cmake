# Base64 of the connector stand-in against OpenSSL.
tw_add_benchmark(base64_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/base64_bench.cpp
                 LIBS connector_platform OpenSSL::Crypto)
