// Defaults for every program of the sanitizer build; ASAN_OPTIONS still
// overrides them.
//
// intercept_tls_get_addr=0: the runtime guesses the size of a dynamic TLS
// block (a library loaded at run time, here the GL driver's) from the 16
// bytes before it whenever the block starts 16 bytes into a page. An ASan
// heap block there has the allocator's own header in those bytes, so the
// leak check at exit scans from a wild address and its tracer crashes
// ("Tracer caught signal 11"), by chance of where the block lands. The
// blocks are heap blocks reached from the thread's TLS vector, so the leak
// check still sees the pointers they hold.
extern "C" const char *__asan_default_options();

// Strong: clang links its runtime, with a weak default of its own, ahead of
// the program's objects, and the first weak definition would win.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}
