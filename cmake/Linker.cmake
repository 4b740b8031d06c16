# The gold linker where the machine has it (binutils' ld.gold): the project links some
# seventy programs, most of them tests with Qt, GoogleTest and debug information, and
# gold links them in about a third of the time ld.bfd takes. It writes the same
# hardening (RELRO, immediate binding, PIE). Cross builds keep their toolchain's linker,
# and the checked build (clang's sanitizer runtimes, which gold warns about) its own.
find_program(GOLD_LINKER ld.gold)
if(GOLD_LINKER AND UNIX AND NOT CMAKE_CROSSCOMPILING AND NOT VELT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=gold)
endif()
