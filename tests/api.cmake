# Typed delivery across the message-API libraries.
set(api_libraries tw::tollberry tw::fenmarrow tw::dunsable tw::rivenkell tw::brackwhistle
  tw::pellenwick)
tw_add_library(api_test_provider_module MODULE
  SOURCES api_test_provider_module.cpp api_recorders.h api_recording_provider.h)
target_link_libraries(api_test_provider_module PRIVATE ${api_libraries})
set_target_properties(api_test_provider_module PROPERTIES CXX_VISIBILITY_PRESET hidden)

tw_add_test(api_delivery_test
  SOURCES
    api_delivery_test.cpp
    api_message_shape_test.cpp
    api_recorders.h
    api_recording_provider.h
    api_version_data_test.cpp
  LIBS ${api_libraries} ${CMAKE_DL_LIBS})
target_compile_definitions(api_delivery_test PRIVATE
  API_TEST_PROVIDER_MODULE="$<TARGET_FILE:api_test_provider_module>")
add_dependencies(api_delivery_test api_test_provider_module)
