# The pairing-key plug-in bundle loaded from its library by the micro-services
# framework, with a host bundle that registers the services it waits for and
# client bundles that use its providers.
set(bundle_libraries)
foreach(name orbisanplug_test_host orbisanplug_test_client orbisanplug_test_other)
  tw_add_library(${name} SHARED SOURCES bundles/plain_bundle.cpp)
  target_link_libraries(${name} PRIVATE tw::microservices_platform)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest.json)
  file(WRITE ${manifest} "{\n  \"bundle.name\" : \"${name}\"\n}\n")
  us_embed_bundle_manifest(${name} ${name} ${manifest})
  list(APPEND bundle_libraries ${name})
endforeach()

tw_add_test(orbisanplug_e2e_test
  SOURCES orbisanplug_e2e_test.cpp
  LIBS tw::bundle_support tw::orbisan tw::connector_platform tw::ostrel_environment
    tw::mobile_test_support tw::bundle_support_test_support)
target_compile_definitions(orbisanplug_e2e_test PRIVATE
  ORBISANPLUG_LIBRARY="$<TARGET_FILE:orbisanplug>"
  HOST_BUNDLE_LIBRARY="$<TARGET_FILE:orbisanplug_test_host>"
  CLIENT_BUNDLE_LIBRARY="$<TARGET_FILE:orbisanplug_test_client>"
  OTHER_BUNDLE_LIBRARY="$<TARGET_FILE:orbisanplug_test_other>")
add_dependencies(orbisanplug_e2e_test orbisanplug ${bundle_libraries})
