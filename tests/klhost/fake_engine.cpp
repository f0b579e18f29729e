// An engine library without the entry point the plug-in binds: loading it
// works, finding klDravelRGB2 does not.
extern "C" __attribute__((visibility("default"))) int klSomethingElse() { return 0; }
