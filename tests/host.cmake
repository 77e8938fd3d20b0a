# The connector host as the environment runs it: the environment program
# loads quillmere by name and drives it through its built-ins.
tw_add_test(ostrel_host_test SOURCES ostrel_host_test.cpp LIBS tw::ostrel_program_run ${CMAKE_DL_LIBS})
target_compile_definitions(ostrel_host_test PRIVATE
  OSTREL_PROGRAM="$<TARGET_FILE:ostrel>" QUILLMERE_LIBRARY="$<TARGET_FILE:quillmere>")
add_dependencies(ostrel_host_test ostrel quillmere)
