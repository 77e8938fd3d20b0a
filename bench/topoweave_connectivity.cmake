# Tracing every component of a level against a plain Boost.Graph walk over
# the same blocks and ports.
tw_add_benchmark(connectivity_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectivity_bench.cpp
                 LIBS topoweave Boost::graph)
