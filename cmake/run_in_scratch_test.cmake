# run_in_scratch.cmake with TEST_TMPDIR pointing into and out of the scratch
# root: a folder below the root is emptied and the program runs there;
# anything else is refused, and what it names keeps its files.
#   cmake -DWORK=<an empty folder of its own> -P run_in_scratch_test.cmake
if(NOT WORK)
  message(FATAL_ERROR "WORK is not set")
endif()
file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/root)
set(outside ${WORK}/outside)
file(MAKE_DIRECTORY ${root} ${outside})
file(CREATE_LINK ${outside} ${root}/link SYMBOLIC)

# Each case: <TEST_TMPDIR>|<what must happen>, where "runs" means the folder
# is emptied and the program runs, "refused" that nothing is removed.
set(cases
  "${root}/case|runs"
  "${root}/new/deeper|runs"
  "${outside}|refused"
  "${root}|refused"
  "${root}/../outside|refused"
  "${root}/link|refused"
  "${root}/link/below|refused")
set(failures)
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 scratch)
  list(GET case 1 expected)
  file(WRITE ${outside}/keep "")
  file(WRITE ${root}/case/stale "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TEST_TMPDIR=${scratch}
      ${CMAKE_COMMAND} -DPROGRAM=${CMAKE_COMMAND} -DARGS=--version -DSCRATCH_ROOT=${root}
      -P ${CMAKE_CURRENT_LIST_DIR}/run_in_scratch.cmake
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
  if(expected STREQUAL "runs")
    if(NOT result EQUAL 0 OR NOT IS_DIRECTORY ${scratch} OR EXISTS ${scratch}/stale)
      list(APPEND failures "${scratch}: expected emptied and run, got ${result}: ${errors}")
    endif()
  else()
    if(result EQUAL 0 OR NOT EXISTS ${outside}/keep OR NOT EXISTS ${root}/case/stale
       OR NOT errors MATCHES "which is not a folder below the build's scratch root")
      list(APPEND failures "${scratch}: expected refused, got ${result}: ${errors}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
