# The pairing-key providers on the host's route chains, end to end in one
# process on the connector stand-in.
tw_add_test(pairing_key_e2e_test
  SOURCES pairing_key_e2e_test.cpp
  LIBS tw::orbisan tw::connector_platform tw::ostrel_environment tw::mobile_test_support)
