# Getting and giving back the pairing-key HTTP provider through the plug-in
# bundle's factory, against building it and adding it to the connector by
# hand. The bundle is loaded from its library, as the framework does.
if(TARGET orbisanplug)
  tw_add_benchmark(bundle_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_bench.cpp
    LIBS bundle_support orbisan connector_platform ostrel_environment)
  if(TARGET bundle_bench)
    target_compile_definitions(bundle_bench PRIVATE
      ORBISANPLUG_LIBRARY="$<TARGET_FILE:orbisanplug>")
    add_dependencies(bundle_bench orbisanplug)
  endif()
endif()
