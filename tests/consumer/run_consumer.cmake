# cmake -P run_consumer.cmake: builds and runs the consumer project in a
# scratch folder, the way another project uses the libraries.
#   MODE=install       installs BUILD_DIR into <SCRATCH>/prefix, then finds
#                      the package there (and checks that the program ran on
#                      the installed libraries);
#   MODE=subdirectory  adds SOURCE_DIR as a subdirectory of the consumer.
# The consumer is built with the compiler, build type and flags of the build
# it checks (CXX_COMPILER, BUILD_TYPE, CXX_FLAGS, EXE_LINKER_FLAGS,
# SHARED_LINKER_FLAGS), so that sanitizer builds check themselves too.
foreach(variable MODE SOURCE_DIR BUILD_DIR SCRATCH GENERATOR CXX_COMPILER BUILD_TYPE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_consumer.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${result}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# A fresh start every run, so that nothing of an earlier run is found.
file(REMOVE_RECURSE ${SCRATCH})
set(consumer_build ${SCRATCH}/build)
set(configure_options
  -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
  "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}")
if(MODE STREQUAL "install")
  set(prefix ${SCRATCH}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  list(APPEND configure_options -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
  list(APPEND configure_options -DTW_SOURCE_DIR=${SOURCE_DIR})
else()
  message(FATAL_ERROR "MODE is install or subdirectory, not ${MODE}")
endif()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${consumer_build} ${configure_options})
run(${CMAKE_COMMAND} --build ${consumer_build} --parallel 8)
run(${consumer_build}/consumer)
message("${output}")
if(MODE STREQUAL "install")
  foreach(library orbisan quillmere)
    string(FIND "${output}" "${library} from ${prefix}/" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${library} was not loaded from the installation in ${prefix}")
    endif()
  endforeach()
endif()
