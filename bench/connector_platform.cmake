# Base64 of the connector stand-in against OpenSSL.
tw_add_benchmark(base64_bench SOURCES base64_bench.cpp LIBS tw::connector_core OpenSSL::Crypto)
