# The tree's own tooling in scripts/ and cmake/, each run on stand-ins or a
# fixture of its own.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME run_sh_selftest
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/run_sh_test.py)
add_test(NAME run_in_scratch_selftest
  COMMAND ${CMAKE_COMMAND} -DWORK=${TW_SCRATCH_ROOT}/run_in_scratch_selftest
    -P ${TW_CMAKE_DIR}/run_in_scratch_test.cmake)
add_test(NAME check_format_selftest
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_format_test.py)
