# Filtered lookup against a hand-written scan, and a get/unget cycle through a
# service factory.
tw_add_benchmark(microservices_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/microservices_bench.cpp
  LIBS microservices_platform)
