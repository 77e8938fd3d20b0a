# Tracing every component of a level against a plain Boost.Graph walk over
# the same blocks and ports.
tw_add_benchmark(connectivity_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectivity_bench.cpp
                 LIBS topoweave Boost::graph)
# The literal cut-and-restore procedure it is compared with lives beside the tests.
if(TARGET connectivity_bench)
  target_include_directories(connectivity_bench PRIVATE ${CMAKE_SOURCE_DIR}/topoweave/test)
endif()
