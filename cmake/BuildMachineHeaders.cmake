# Header-only libraries for a build for another system: the build machine's copy
# serves any target. Only the library's own header or folder is seen, so that the
# rest of the machine's /usr/include stays out.
function(velt_build_machine_headers target header)
  find_path(dir ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_CACHE REQUIRED)
  set(only ${CMAKE_CURRENT_BINARY_DIR}/build-machine-headers)
  string(REGEX REPLACE "/.*" "" first ${header})
  file(MAKE_DIRECTORY ${only})
  file(CREATE_LINK ${dir}/${first} ${only}/${first} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED)
  target_include_directories(${target} SYSTEM INTERFACE ${only})
endfunction()
