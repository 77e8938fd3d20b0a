# Runs one test program in the scratch folder that TEST_TMPDIR names:
#   cmake -DPROGRAM=<file> -DSCRATCH_ROOT=<folder> [-DARGS=<arguments>] [-DSHARED_MEMORY=ON]
#         -P run_in_scratch.cmake
# The folder is emptied first, and so it must lie below SCRATCH_ROOT, the
# build's own scratch root: a TEST_TMPDIR set by hand to anything else (/tmp,
# a home folder, a link out of the root) is refused before anything is
# removed. The test fails when the program fails or leaves anything in the
# folder, and with SHARED_MEMORY when a new entry appears in /dev/shm, where
# no test may write (checked only where asked: on a shared machine another
# program may write there meanwhile).
set(scratch $ENV{TEST_TMPDIR})
if(NOT scratch)
  message(FATAL_ERROR "TEST_TMPDIR is not set")
endif()
if(NOT SCRATCH_ROOT)
  message(FATAL_ERROR "SCRATCH_ROOT is not set")
endif()
# Where the folder really is: the links of the part that exists resolved, the
# rest (which has none, and may not climb with "..") appended.
cmake_path(ABSOLUTE_PATH scratch OUTPUT_VARIABLE existing)
set(rest "")
while(NOT EXISTS ${existing})
  cmake_path(GET existing FILENAME name)
  cmake_path(GET existing PARENT_PATH existing)
  set(rest "${name}/${rest}")
endwhile()
file(REAL_PATH ${existing} resolved)
# Ends in "/", as the rest does, so that the root itself reads "<root>/".
set(resolved "${resolved}/${rest}")
cmake_path(NORMAL_PATH resolved)
file(REAL_PATH ${SCRATCH_ROOT} root)
cmake_path(IS_PREFIX root ${resolved} below_root)
if(NOT below_root OR resolved STREQUAL "${root}/" OR rest MATCHES "(^|/)\\.\\.(/|$)")
  message(FATAL_ERROR "TEST_TMPDIR is ${scratch}, which is not a folder below the build's "
                      "scratch root ${SCRATCH_ROOT}; refusing to empty it")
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
