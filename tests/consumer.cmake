# Another project using the libraries: tests/consumer/ configured, built and
# run against the installed package (find_package) and against this source
# tree added as a subdirectory. Each builds in a scratch folder of its own.
# The subdirectory build compiles most of the tree again; the sanitizer
# presets, which build the same sources already, leave it out.
option(TW_CONSUMER_SUBDIRECTORY_TEST "Build the consumer with this tree as a subdirectory" ON)
set(modes install)
if(TW_CONSUMER_SUBDIRECTORY_TEST)
  list(APPEND modes subdirectory)
endif()
foreach(mode ${modes})
  set(name consumer_${mode})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DMODE=${mode}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSCRATCH=${TW_SCRATCH_ROOT}/${name}
      -DGENERATOR=${CMAKE_GENERATOR}
      -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
      "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
      "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
      "-DSHARED_LINKER_FLAGS=${CMAKE_SHARED_LINKER_FLAGS}"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/consumer/run_consumer.cmake)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1500)
endforeach()
