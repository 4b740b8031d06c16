# The layers' rule, kept by the compiler: a target sees the headers of a folder of
# src/ only when it links that folder's library. velt_layer_headers(TARGET FOLDER)
# gives TARGET and whoever links it the headers of src/FOLDER as "FOLDER/Name.h",
# through a folder of the build that holds nothing else; no target has src/ itself on
# its include path. So an include across the rule (the session including the
# command-line tool's, the report including the window's) does not build.
function(velt_layer_headers target folder)
  string(REPLACE "/" "-" layer ${folder})
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  if(NOT IS_SYMLINK ${root}/${folder}) # a folder may hold two libraries (the window's)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
