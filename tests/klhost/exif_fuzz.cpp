// Fuzz target of the EXIF and XMP parsers on their own (klhost's image
// fuzz target reaches them through whole files): a block made upright is
// a part of the input at most, and made upright again it stays as it is,
// with orientation 1 and nothing to note; its resolution is rewritten in
// place. The XMP's numbers lie inside the packet and are numbers; turning
// a packet a quarter twice swaps its sides back, and its orientation and
// resolution, once written, stay as they are when written again.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_require.h"
#include "tools/klhost/metadata/exif_block.h"
#include "tools/klhost/metadata/xmp_packet.h"
#include "tools/klhost/metadata/xmp_properties.h"

using kltest::require;

namespace {

void checkExif(const std::vector<uint8_t>& block) {
  const klhost::UprightExif upright = klhost::uprightExif(block);
  require(upright.orientation >= 1 && upright.orientation <= 8);
  require(upright.block.size() <= block.size());
  if (!upright.block.empty()) {
    const klhost::UprightExif again = klhost::uprightExif(upright.block);
    require(again.orientation == 1 && again.note.empty() && again.block == upright.block);
  } else {
    require(!upright.note.empty());
  }
  for (const klhost::TiffResolution& r : {klhost::TiffResolution{2, {300, 1}, {72, 1}},
                                          klhost::TiffResolution{3, {11811, 100}, {11811, 100}}}) {
    const std::vector<uint8_t> written = klhost::exifWithResolution(upright.block, r);
    require(written.size() == upright.block.size());
    require(klhost::uprightExif(written).orientation == 1);
  }
}

bool digit(char c) { return c >= '0' && c <= '9'; }

void checkXmp(const std::string& packet) {
  klhost::XmpNumbers numbers;
  if (klhost::findXmpNumbers(packet, numbers))
    for (const auto& spans : numbers)
      for (const klhost::XmpSpan& s : spans) require(s.begin < s.end && s.end <= packet.size() && digit(packet[s.begin]));
  const std::string half = klhost::xmpMadeUpright(packet, 3);
  require(klhost::xmpMadeUpright(half, 3) == half);
  require(klhost::xmpMadeUpright(klhost::xmpMadeUpright(packet, 6), 6) == half);
  const klhost::TiffResolution r{3, {11811, 100}, {5906, 100}};
  const std::string resolved = klhost::xmpWithResolution(packet, r);
  require(klhost::xmpWithResolution(resolved, r) == resolved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkExif(std::vector<uint8_t>(data, data + size));
  checkXmp(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
