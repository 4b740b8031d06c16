# The checked build: every target compiled with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the libFuzzer targets of fuzz/. A build folder of
# its own, configured with clang (libFuzzer is clang's); ./test.sh makes it as
#
#   cmake -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
#     -DVELT_SANITIZE=ON -DVELT_FUZZ=ON
#
# It holds the unit and window tests, and the programs for a short endurance run
# (tests/CMakeLists.txt). It leaves out what times a real line, which under the
# checkers would time the checkers: the tests of tests/e2e and the benchmarks; and the
# package.

option(VELT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VELT_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)

if(VELT_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "VELT_SANITIZE needs clang or g++")
  endif()
  # Stop at the first fault, with a stack that names our frames. The checked
  # operator[] of libstdc++ also catches a read past a vector's size that stays
  # inside its capacity, where AddressSanitizer sees no redzone.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELT_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  if(NOT VELT_SANITIZE)
    message(FATAL_ERROR "VELT_FUZZ needs VELT_SANITIZE: a fuzz target without the checkers finds crashes only")
  endif()
endif()
