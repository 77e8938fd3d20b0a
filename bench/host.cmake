# Start and stop of the connector host's 29 groups against the same number
# of std::make_shared calls and std::set inserts; memory over many cycles.
# The 58 provider addresses of a whole start come from the host's tests.
tw_add_benchmark(host_bench
  SOURCES host_bench.cpp
  LIBS tw::quillmere tw::connector_services tw::ostrel_environment tw::host_test_support)
