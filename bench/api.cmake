# Typed delivery against a direct call of the handler.
tw_add_benchmark(delivery_bench SOURCES delivery_bench.cpp LIBS tw::tollberry)
