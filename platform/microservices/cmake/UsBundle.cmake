# us_embed_bundle_manifest(<target> <symbolic_name> <manifest.json>)
# Makes the shared library <target> a bundle named <symbolic_name>: compiles
# it with US_BUNDLE_NAME=<symbolic_name> (for the macros of
# us/usBundleInitialization.h) and, after every link, appends the zip archive
# holding <symbolic_name>/manifest.json that the framework reads at install.
function(us_embed_bundle_manifest target symbolic_name manifest)
  get_filename_component(manifest_abs ${manifest} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE US_BUNDLE_NAME=${symbolic_name})
  add_dependencies(${target} us_embed_manifest)
  # A changed manifest relinks the library, which appends it again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${manifest_abs})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND us_embed_manifest $<TARGET_FILE:${target}> ${symbolic_name} ${manifest_abs}
    VERBATIM)
endfunction()
