# Filtered lookup against a hand-written scan, and a get/unget cycle through a
# service factory.
tw_add_benchmark(microservices_bench
  SOURCES microservices_bench.cpp
  LIBS tw::microservices_platform)
