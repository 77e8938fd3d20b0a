# Runs one corpus replay as a test: cmake -DREPLAY=<program> -DCORPUS=<folder>
# -P replay_in_scratch.cmake, with TEST_TMPDIR naming the test's scratch
# folder. Fails when the replay fails, when it leaves anything in its scratch
# folder, or when a new entry appears in /dev/shm, where no test may write.
set(scratch $ENV{TEST_TMPDIR})
if(NOT scratch)
  message(FATAL_ERROR "TEST_TMPDIR is not set")
endif()
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
file(GLOB shared_before LIST_DIRECTORIES true /dev/shm/*)

execute_process(COMMAND ${REPLAY} ${CORPUS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${REPLAY} failed: ${result}")
endif()

file(GLOB left LIST_DIRECTORIES true ${scratch}/*)
if(left)
  message(FATAL_ERROR "left in the scratch folder: ${left}")
endif()
file(GLOB shared_after LIST_DIRECTORIES true /dev/shm/*)
if(shared_before)
  list(REMOVE_ITEM shared_after ${shared_before})
endif()
if(shared_after)
  message(FATAL_ERROR "left in /dev/shm: ${shared_after}")
endif()
