# Benchmarks of the framework templates (futures, data buffer, streams).
tw_add_benchmark(futures_bench SOURCES framework/futures_bench.cpp
                 LIBS tw::connector_framework Boost::thread)
tw_add_benchmark(buffer_bench SOURCES framework/buffer_bench.cpp LIBS tw::connector_framework)
tw_add_benchmark(streams_bench SOURCES framework/streams_bench.cpp LIBS tw::connector_framework)
