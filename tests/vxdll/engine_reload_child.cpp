// A host that loads the engine library, filters one image and unloads it,
// three times over, in a process of its own (nothing else holds the library
// or its OpenMP runtime). Exits 0 when every round worked; a crash of the
// runtime's workers after an unload shows as the signal.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "klidravel20.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (int round = 0; round < 3; ++round) {
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) return std::fprintf(stderr, "%s\n", dlerror()), 3;
    auto entry = reinterpret_cast<klDravelRGB2Proc>(dlsym(lib, "klDravelRGB2"));
    if (!entry) return 4;
    const int w = 256, h = 256;
    std::vector<unsigned char> in(size_t(w) * h * 3), out(in.size(), 0);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>((i * 7 + i / 769) % 251);
    klImageDesc d{};
    d.format = KL_RGB8;
    d.inData = in.data();
    d.inRowBytes = w * 3;
    d.outData = out.data();
    d.outRowBytes = w * 3;
    d.width = w;
    d.height = h;
    d.scale = 1;
    d.allocProc = [](int32_t size, void*) -> void* { return std::malloc(static_cast<size_t>(size)); };
    d.freeProc = [](void* p, void*) { std::free(p); };
    // Base, details and edges on, so the parallel stages run.
    if (entry(&d, 0, 0, 0, 0.5f, 1, 0, 1, 1, 0.5f, 1, 0.5f, 0, 0, 0, 0.5f, 1, 0, 0, 0) != KL_DONE) return 5;
    if (dlclose(lib) != 0) return 6;
  }
  return 0;
}
