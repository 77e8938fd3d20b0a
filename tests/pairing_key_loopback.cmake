# The pairing-key routes served by the web server over loopback sockets,
# plain and TLS (a throwaway certificate made with the OpenSSL library).
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
tw_add_test(pairing_key_loopback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pairing_key_loopback_test.cpp
  LIBS orbisan connector_platform connector_web_client ostrel_environment OpenSSL::SSL
    OpenSSL::Crypto)
