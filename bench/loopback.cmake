# The mobile JSON route over loopback sockets, with and without the
# pairing-key hop.
tw_add_benchmark(loopback_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loopback_bench.cpp
  LIBS orbisan connector_platform connector_web_client ostrel_environment)
if(TARGET loopback_bench)
  target_include_directories(loopback_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
# The same sealed body for an outside load generator (scripts/web_load.sh).
if(TW_BUILD_BENCHMARKS)
  add_executable(loopback_sealed_body ${CMAKE_CURRENT_LIST_DIR}/loopback_sealed_body.cpp)
  target_link_libraries(loopback_sealed_body PRIVATE orbisan connector_platform)
  target_include_directories(loopback_sealed_body PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
