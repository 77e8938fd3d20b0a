# The architecture application's main job: the environment program loads
# topoweave and the tool's session built-ins by name and runs the demo script.
tw_add_test(sysarch_main_job_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sysarch_main_job_test.cpp
  LIBS ostrel_environment)
if(TARGET sysarch_main_job_test)
  add_dependencies(sysarch_main_job_test ostrel topoweave dksession)
  target_compile_definitions(sysarch_main_job_test PRIVATE
    OSTREL_PROGRAM="$<TARGET_FILE:ostrel>"
    SYSARCH_LIBRARY_DIR="$<TARGET_FILE_DIR:topoweave>"
    SYSARCH_SCRIPT="${CMAKE_SOURCE_DIR}/demo/sysarch/architecture.ostrel"
    SYSARCH_DIAGRAM="${CMAKE_SOURCE_DIR}/demo/sysarch/heating_diagram.json")
endif()
