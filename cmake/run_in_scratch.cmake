# Runs one test program in the scratch folder that TEST_TMPDIR names:
#   cmake -DPROGRAM=<file> [-DARGS=<arguments>] [-DSHARED_MEMORY=ON] -P run_in_scratch.cmake
# The folder is emptied first. The test fails when the program fails or
# leaves anything in the folder, and with SHARED_MEMORY when a new entry
# appears in /dev/shm, where no test may write (checked only where asked: on
# a shared machine another program may write there meanwhile).
set(scratch $ENV{TEST_TMPDIR})
if(NOT scratch)
  message(FATAL_ERROR "TEST_TMPDIR is not set")
endif()
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
if(SHARED_MEMORY)
  file(GLOB shared_before LIST_DIRECTORIES true /dev/shm/*)
endif()

execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${result}")
endif()

file(GLOB left LIST_DIRECTORIES true ${scratch}/*)
if(left)
  message(FATAL_ERROR "left in the scratch folder: ${left}")
endif()
if(SHARED_MEMORY)
  file(GLOB shared_after LIST_DIRECTORIES true /dev/shm/*)
  if(shared_before)
    list(REMOVE_ITEM shared_after ${shared_before})
  endif()
  if(shared_after)
    message(FATAL_ERROR "left in /dev/shm: ${shared_after}")
  endif()
endif()
