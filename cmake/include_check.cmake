# The include check (scripts/check_includes.py, run as the CTest test
# include_layers): every header a compiled file of this tree includes belongs
# to its own target or to one it links, the links have no cycle, and no
# target reaches into another folder by include path. This writes what the
# check needs to know of each target of the tree: its folder, sources (its
# private headers among them), public header set, links and own include
# directories.

function(tw_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tw_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A JSON list of texts; the texts of this tree (paths, target names, generator
# expressions) hold no quotes or backslashes.
function(tw_json_list out)
  set(items)
  foreach(item ${ARGN})
    list(APPEND items "\"${item}\"")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(tw_write_target_table file)
  tw_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(entries)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(property SOURCES HEADER_SET)
      set(${property})
      get_target_property(items ${target} ${property})
      if(items)
        foreach(item ${items})
          if(NOT item MATCHES "^\\$<")
            get_filename_component(item ${item} ABSOLUTE BASE_DIR ${dir})
            list(APPEND ${property} ${item})
          endif()
        endforeach()
      endif()
    endforeach()
    set(links)
    set(interface_links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    set(include_dirs)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(include_dirs ${target} INCLUDE_DIRECTORIES)
    endif()
    foreach(list_name links interface_links include_dirs)
      if(NOT ${list_name})
        set(${list_name})
      endif()
    endforeach()
    tw_json_list(sources_json ${SOURCES})
    tw_json_list(headers_json ${HEADER_SET})
    tw_json_list(links_json ${links})
    tw_json_list(interface_links_json ${interface_links})
    tw_json_list(include_dirs_json ${include_dirs})
    list(APPEND entries "  \"${target}\": {\"type\": \"${type}\", \"dir\": \"${dir}\", \
\"sources\": ${sources_json}, \"headers\": ${headers_json}, \"links\": ${links_json}, \
\"interface_links\": ${interface_links_json}, \"include_dirs\": ${include_dirs_json}}")
  endforeach()
  list(JOIN entries ",\n" body)
  file(WRITE ${file} "{\n${body}\n}\n")
endfunction()

# What the check needs to know of the dependencies outside the tree: the file
# of each library of the tree and of each outside library one of them links
# (written at generate time, when the files are known), and the package
# components the build requires.
function(tw_write_link_files file)
  tw_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(files)
  set(outside)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND files "\"${target}\": \"$<TARGET_FILE:${target}>\"")
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link ${links})
        if(TARGET ${link})
          get_target_property(imported ${link} IMPORTED)
          get_target_property(link_type ${link} TYPE)
          if(imported AND link_type MATCHES "^(SHARED|UNKNOWN)_LIBRARY$")
            list(APPEND outside ${link})
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES outside)
  foreach(link ${outside})
    list(APPEND files "\"${link}\": \"$<TARGET_FILE:${link}>\"")
  endforeach()
  list(JOIN files ",\n    " files_json)
  tw_json_list(boost_json ${TW_BOOST_COMPONENTS})
  tw_json_list(poco_json ${TW_POCO_COMPONENTS})
  file(GENERATE OUTPUT ${file} CONTENT "{\n  \"files\": {\n    ${files_json}\n  },
  \"required\": {\"Boost\": ${boost_json}, \"Poco\": ${poco_json}}\n}\n")
endfunction()

if(TW_BUILD_TESTS AND CMAKE_GENERATOR MATCHES "Ninja")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(TW_TARGET_TABLE ${PROJECT_BINARY_DIR}/include_check_targets.json)
  tw_write_target_table(${TW_TARGET_TABLE})
  set(TW_LINK_FILES ${PROJECT_BINARY_DIR}/include_check_links.json)
  tw_write_link_files(${TW_LINK_FILES})
  # Reads what the compiler saw of each file from the build's dependency log,
  # so it runs after the build (and sees the header checks of
  # all_verify_interface_header_sets once they are built).
  add_test(NAME include_layers
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_includes.py
      --targets ${TW_TARGET_TABLE} --links ${TW_LINK_FILES} --build-dir ${PROJECT_BINARY_DIR}
      --ninja ${CMAKE_MAKE_PROGRAM} --source-dir ${PROJECT_SOURCE_DIR})
  set_tests_properties(include_layers PROPERTIES TIMEOUT 300)
endif()
if(TW_BUILD_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME include_check_selftest
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check_includes_test.py)
endif()
