# Debian's hardening flags, as Debian builds its own packages with them: what
# `dpkg-buildflags` gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all. On Debian 12:
# _FORTIFY_SOURCE=2, -fstack-protector-strong, -Wformat -Werror=format-security, RELRO
# and immediate binding (-z relro -z now); PIE is the compiler's default there and is
# asked for here too. The build type keeps its own optimisation and debug options, so
# -O*, -g* and -ffile-prefix-map are not taken.
#
# On by default for an optimised build on a machine with dpkg-buildflags: the build
# the package is made from. The checked build (sanitizers) and a cross build
# (the Windows check) go without.

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(hardening_default OFF)
if(DPKG_BUILDFLAGS AND NOT VELT_SANITIZE AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(hardening_default ON)
endif()
option(VELT_DEB_HARDENING "Compile and link with dpkg-buildflags' hardening=+all flags" ${hardening_default})
if(NOT VELT_DEB_HARDENING)
  return()
endif()
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "VELT_DEB_HARDENING needs dpkg-buildflags (package dpkg-dev)")
endif()

function(velt_deb_buildflags variable out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${variable}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-O|-g|-ffile-prefix-map=)")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

velt_deb_buildflags(CPPFLAGS hardening_cppflags)
velt_deb_buildflags(CXXFLAGS hardening_cxxflags)
velt_deb_buildflags(LDFLAGS hardening_ldflags)
add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
message(STATUS "Hardening (dpkg-buildflags): ${hardening_cppflags} ${hardening_cxxflags} ${hardening_ldflags} PIE")
