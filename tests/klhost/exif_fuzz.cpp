// Fuzz target of the EXIF and XMP parsers on their own (klhost's image
// fuzz target reaches them through whole files): a block made upright is
// a part of the input at most, and made upright again it stays as it is,
// with orientation 1 and nothing to note; the same for the XMP's
// orientation.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_require.h"
#include "tools/klhost/exif_block.h"
#include "tools/klhost/xmp_packet.h"

using kltest::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> block(data, data + size);
  const klhost::UprightExif upright = klhost::uprightExif(block);
  require(upright.orientation >= 1 && upright.orientation <= 8);
  require(upright.block.size() <= block.size());
  if (!upright.block.empty()) {
    const klhost::UprightExif again = klhost::uprightExif(upright.block);
    require(again.orientation == 1 && again.note.empty() && again.block == upright.block);
  } else {
    require(!upright.note.empty());
  }
  const std::string packet(reinterpret_cast<const char*>(data), size);
  const std::string one = klhost::xmpWithOrientationOne(packet);
  require(klhost::xmpWithOrientationOne(one) == one);
  return 0;
}
