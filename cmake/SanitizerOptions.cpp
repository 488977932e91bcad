// Default options of the sanitizer runtime, built into every program and test of a sanitizer
// build (-DUNIF_SANITIZE=ON); ASAN_OPTIONS given at run time still add to them and override them.
//
// intercept_tls_get_addr=0: the leak checker of GCC 12's runtime tracks the thread-local blocks
// of libraries loaded at run time (the Firebird client loads its engine, authentication and
// character-set plugins that way) and takes a block that happens to start 16 bytes into a page
// for one with an old glibc header, reading the two words before it as a range to scan. At exit
// it then scans that made-up range: the tracer crashes ("Tracer caught signal 11", and the
// process ends with code 1 after its work was done) or, when the range lies in mapped memory,
// scans for minutes. Where a block lands changes from run to run, so it looked like a flaky
// test. Without the tracking those blocks are not scanned for pointers; nothing of ours keeps
// its only pointer to an allocation there.

extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
