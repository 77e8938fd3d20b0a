# The architecture application's main job: the environment program loads
# topoweave and the tool's session built-ins by name and runs the demo script.
tw_add_test(sysarch_main_job_test
  SOURCES sysarch_main_job_test.cpp
  LIBS tw::ostrel_environment tw::ostrel_program_run)
add_dependencies(sysarch_main_job_test ostrel topoweave dksession)
target_compile_definitions(sysarch_main_job_test PRIVATE
  OSTREL_PROGRAM="$<TARGET_FILE:ostrel>"
  SYSARCH_SCRIPT="${PROJECT_SOURCE_DIR}/demo/sysarch/architecture.ostrel"
  SYSARCH_DIAGRAM="${PROJECT_SOURCE_DIR}/demo/sysarch/heating_diagram.json")
