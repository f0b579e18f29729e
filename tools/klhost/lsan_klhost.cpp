// Leak-checker settings of klhost in sanitizer builds, where the plug-in it
// loads shows its dialog with Qt. The checker reads them from the main
// program only.
//
// The checker's scan of thread-local storage (GCC 12's) follows stale
// dynamic-TLS records of a module that was unloaded while Qt's pooled
// threads live (the engine library is freed at every Finish), and its
// tracer crashes. klhost therefore scans without thread-local storage, which
// can only add reports, never hide one.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "use_tls=0";
}

// Suppressed are only allocations that libraries under Qt make once and keep
// for the life of the process: fontconfig's configuration (Qt's font
// database) and glib's per-thread slice magazines of Qt's event dispatcher,
// which only thread-local storage points to; and the C library loader's
// own list of a loaded module's dependencies (dlopen's bookkeeping, which
// the checker does not see referenced once the preview's thread has loaded
// the engine). Nothing of this project is suppressed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:_dl_map_object_deps\n";
}
