# Tracing every component of a level against a plain Boost.Graph walk over
# the same blocks and ports; the literal cut-and-restore procedure it is
# compared with comes from the tests.
tw_add_benchmark(connectivity_bench SOURCES connectivity_bench.cpp
                 LIBS tw::topoweave tw::topoweave_test_support Boost::graph)
