# Benchmarks of the framework templates (futures, data buffer, streams).
tw_add_benchmark(futures_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework/futures_bench.cpp
                 LIBS connector_framework Boost::thread)
tw_add_benchmark(buffer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework/buffer_bench.cpp
                 LIBS connector_framework)
tw_add_benchmark(streams_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework/streams_bench.cpp
                 LIBS connector_framework)
