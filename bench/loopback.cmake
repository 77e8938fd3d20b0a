# The mobile JSON route over loopback sockets, with and without the
# pairing-key hop.
tw_add_benchmark(loopback_bench
  SOURCES loopback_bench.cpp
  LIBS tw::orbisan tw::connector_platform tw::connector_web_client tw::ostrel_environment
    tw::mobile_loopback)
# The same sealed body for an outside load generator (scripts/web_load.sh).
if(TW_BUILD_BENCHMARKS)
  add_executable(loopback_sealed_body loopback_sealed_body.cpp)
  target_link_libraries(loopback_sealed_body PRIVATE tw::orbisan tw::connector_platform
    tw::mobile_loopback)
endif()
# A websocket peer that floods the sealed websocket route and never reads,
# with the server's memory sampled (scripts/websocket_flood.sh).
if(TW_BUILD_BENCHMARKS)
  add_executable(websocket_flood websocket_flood.cpp)
  target_link_libraries(websocket_flood PRIVATE tw::orbisan tw::connector_platform
    tw::mobile_loopback Threads::Threads)
endif()
