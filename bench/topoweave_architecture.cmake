tw_add_benchmark(architecture_bench SOURCES architecture_bench.cpp LIBS tw::topoweave)
