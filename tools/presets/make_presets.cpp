// Writes the shipped preset files into a folder:  make_presets FOLDER
#include <cstdio>

#include "tools/presets/shipped_looks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_presets FOLDER\n");
    return 2;
  }
  for (const presets::ShippedLook& look : presets::shippedLooks()) {
    if (!presets::writeShippedLook(argv[1], look)) {
      std::fprintf(stderr, "make_presets: cannot write %s/%s.kpp\n", argv[1], look.name);
      return 1;
    }
  }
  return 0;
}
