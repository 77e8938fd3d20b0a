# The mobile JSON route over loopback sockets, with and without the
# pairing-key hop.
tw_add_benchmark(loopback_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loopback_bench.cpp
  LIBS orbisan connector_platform connector_web_client ostrel_environment)
if(TARGET loopback_bench)
  target_include_directories(loopback_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
