// The checkers' settings for every test program of the checked build
// (cmake/Checkers.cmake). The sanitizer runtimes ask for them before main, so they
// hold for ctest, for the build's listing of the tests and for a run by hand alike;
// ASAN_OPTIONS and UBSAN_OPTIONS still override them.

extern "C" {

// Checks that are off by default: a pointer to a stack frame that has returned, and
// static initialisers that read objects of another file before those are made.
const char* __asan_default_options()
{
    return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

// Where an undefined operation was reached from, not only where it is.
const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

} // extern "C"
