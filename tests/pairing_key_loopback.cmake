# The pairing-key routes served by the web server over loopback sockets,
# plain and TLS (a throwaway certificate made with the OpenSSL library).
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
tw_add_test(pairing_key_loopback_test
  SOURCES pairing_key_loopback_test.cpp self_signed_certificate.h
  LIBS tw::orbisan tw::connector_platform tw::connector_web_client tw::ostrel_environment
    tw::mobile_loopback tw::mobile_test_support OpenSSL::SSL OpenSSL::Crypto)
