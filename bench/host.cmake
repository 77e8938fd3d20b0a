# Start and stop of the connector host's 29 groups against the same number
# of std::make_shared calls and std::set inserts; memory over many cycles.
tw_add_benchmark(host_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_bench.cpp
  LIBS quillmere connector_services ostrel_environment)
