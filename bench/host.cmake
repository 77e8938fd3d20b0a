# Start and stop of the connector host's 29 groups against the same number
# of std::make_shared calls and std::set inserts; memory over many cycles.
tw_add_benchmark(host_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp
  LIBS quillmere connector_services ostrel_environment)
if(TARGET host_bench)
  # The 58 provider addresses of a whole start, shared with the host's tests.
  target_include_directories(host_bench PRIVATE ${CMAKE_SOURCE_DIR}/host/test)
endif()
