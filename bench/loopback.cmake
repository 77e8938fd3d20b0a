# The mobile JSON route over loopback sockets, with and without the
# pairing-key hop.
tw_add_benchmark(loopback_bench
  SOURCES loopback_bench.cpp
  LIBS tw::orbisan tw::connector_platform tw::ostrel_environment tw::mobile_loopback)
