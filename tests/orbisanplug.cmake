# The pairing-key plug-in bundle loaded from its library by the micro-services
# framework, with a host bundle that registers the services it waits for and
# client bundles that use its providers.
if(TW_BUILD_TESTS AND TARGET orbisanplug)
  set(bundle_libraries)
  foreach(name orbisanplug_test_host orbisanplug_test_client orbisanplug_test_other)
    add_library(${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/bundles/plain_bundle.cpp)
    target_link_libraries(${name} PRIVATE microservices_platform)
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${name}_manifest.json)
    file(WRITE ${manifest} "{\n  \"bundle.name\" : \"${name}\"\n}\n")
    us_embed_bundle_manifest(${name} ${name} ${manifest})
    list(APPEND bundle_libraries ${name})
  endforeach()

  tw_add_test(orbisanplug_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/orbisanplug_e2e_test.cpp
    LIBS bundle_support orbisan connector_platform ostrel_environment)
  target_include_directories(orbisanplug_e2e_test PRIVATE
    ${CMAKE_SOURCE_DIR}/connector/pairing_key/test
    ${CMAKE_SOURCE_DIR}/bundle_support/test)
  target_compile_definitions(orbisanplug_e2e_test PRIVATE
    ORBISANPLUG_LIBRARY="$<TARGET_FILE:orbisanplug>"
    HOST_BUNDLE_LIBRARY="$<TARGET_FILE:orbisanplug_test_host>"
    CLIENT_BUNDLE_LIBRARY="$<TARGET_FILE:orbisanplug_test_client>"
    OTHER_BUNDLE_LIBRARY="$<TARGET_FILE:orbisanplug_test_other>")
  add_dependencies(orbisanplug_e2e_test orbisanplug ${bundle_libraries})
endif()
