# The pairing-key providers on the host's route chains, end to end in one
# process on the connector stand-in.
tw_add_test(pairing_key_e2e_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pairing_key_e2e_test.cpp
  LIBS orbisan connector_platform ostrel_environment)
if(TARGET pairing_key_e2e_test)
  target_include_directories(pairing_key_e2e_test PRIVATE
    ${CMAKE_SOURCE_DIR}/connector/pairing_key/test)
endif()
