# Tests of a cross-compiled build (the Windows check, cmake/MinGW-w64.cmake).

# No GoogleTest is installed for the target: build Debian's sources (package
# googletest) with the same compiler. Before the project's warning options, which
# are ours to keep, not GoogleTest's.
set(VELT_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VELT_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()

# ctest runs each test program through scripts/wine-run.sh, with the Wine prefix in
# this build folder.
if(WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
