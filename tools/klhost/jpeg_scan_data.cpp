#include "tools/klhost/jpeg_scan_data.h"

#include <cstring>

namespace klhost {

namespace {

constexpr uint8_t kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;

bool isRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The scan data from `at` on: counts its data bytes into `coded` and
// returns where the marker that ends it starts (or `size`).
size_t skipScanData(const uint8_t* b, size_t size, size_t at, uint64_t& coded) {
  while (at < size) {
    const void* ff = std::memchr(b + at, 0xFF, size - at);
    const size_t next = ff ? size_t(static_cast<const uint8_t*>(ff) - b) : size;
    coded += next - at;
    if (next == size) return size;
    size_t code = next + 1;
    while (code < size && b[code] == 0xFF) ++code;  // fill bytes
    if (code == size) return size;
    if (b[code] != 0x00 && !isRestart(b[code])) return next;
    coded += b[code] == 0x00;
    at = code + 1;
  }
  return size;
}

}  // namespace

uint64_t jpegEntropyCodedBytes(const uint8_t* b, size_t size) {
  uint64_t coded = 0;
  size_t at = 2;  // after SOI
  while (at + 1 < size && b[at] == 0xFF) {
    while (at + 1 < size && b[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 1 >= size) break;
    const uint8_t marker = b[at + 1];
    at += 2;
    if (marker == kEoi || marker == 0x00) break;
    if (marker == kTem || isRestart(marker)) continue;  // markers without a segment
    if (size - at < 2) break;
    const size_t length = size_t(b[at]) << 8 | b[at + 1];
    if (length < 2 || length > size - at) break;
    at += length;
    if (marker == kSos) at = skipScanData(b, size, at, coded);
  }
  return coded;
}

}  // namespace klhost
