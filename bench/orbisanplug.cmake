# Getting and giving back the pairing-key HTTP provider through the plug-in
# bundle's factory, against building it and adding it to the connector by
# hand. The bundle is loaded from its library, as the framework does.
tw_add_benchmark(bundle_bench
  SOURCES bundle_bench.cpp
  LIBS tw::bundle_support tw::orbisan tw::connector_platform tw::ostrel_environment)
target_compile_definitions(bundle_bench PRIVATE
  ORBISANPLUG_LIBRARY="$<TARGET_FILE:orbisanplug>")
add_dependencies(bundle_bench orbisanplug)
