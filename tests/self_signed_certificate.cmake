# The throwaway TLS identity of the loopback tests: where it writes, and that
# it removes what it wrote.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
tw_add_test(self_signed_certificate_test
  SOURCES self_signed_certificate_test.cpp self_signed_certificate.h
  LIBS OpenSSL::Crypto)
