# The tree's own scripts, each run on stand-ins of what it drives.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME run_sh_selftest
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/run_sh_test.py)
