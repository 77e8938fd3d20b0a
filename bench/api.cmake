# Typed delivery against a direct call of the handler.
tw_add_benchmark(delivery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/delivery_bench.cpp LIBS tollberry)
