# Typed delivery across the message-API libraries.
if(TW_BUILD_TESTS)
  add_library(api_test_provider_module MODULE ${CMAKE_CURRENT_LIST_DIR}/api_test_provider_module.cpp)
  target_link_libraries(api_test_provider_module PRIVATE tollberry fenmarrow dunsable rivenkell
                                                         brackwhistle pellenwick)
  set_target_properties(api_test_provider_module PROPERTIES CXX_VISIBILITY_PRESET hidden)

  tw_add_test(api_delivery_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_delivery_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/api_version_data_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/api_message_shape_test.cpp
    LIBS tollberry fenmarrow dunsable rivenkell brackwhistle pellenwick ${CMAKE_DL_LIBS})
  target_compile_definitions(api_delivery_test PRIVATE
    API_TEST_PROVIDER_MODULE="$<TARGET_FILE:api_test_provider_module>")
  add_dependencies(api_delivery_test api_test_provider_module)
endif()
