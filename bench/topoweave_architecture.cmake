tw_add_benchmark(architecture_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/architecture_bench.cpp
  LIBS topoweave)
