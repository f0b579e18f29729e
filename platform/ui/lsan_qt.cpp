// Leak-checker suppressions for test programs that show Qt windows (the
// window layer's tests and the plug-in's dialog tests). The checker reads
// them from the main program only, so each such program compiles this file.
//
// Only allocations made inside libraries Qt brings and keeps for the life of
// the process are listed: fontconfig's configuration, which Qt's font
// database loads once and the library holds in a static it never frees.
// Nothing of this project is suppressed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
