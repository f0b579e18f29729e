#include "tools/klhost/images/jpeg_scan_data.h"

#include <algorithm>
#include <cstring>

namespace klhost {

namespace {

constexpr uint8_t kEoi = 0xD9, kSos = 0xDA, kTem = 0x01, kDhp = 0xDE, kExp = 0xDF;

bool isRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
bool isFrame(uint8_t marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }

// A frame of `marker` whose segment (after its length) starts with
// `precision`; `hierarchy`: a DHP or EXP marker came before it. The
// differential frames (SOF5-7, SOF13-15) belong to a hierarchy; SOF3 and
// SOF11 are lossless; a DCT frame has 8 or 12 bits a sample.
JpegFrameKind frameKind(uint8_t marker, uint8_t precision, bool hierarchy) {
  const int process = marker & 0x0F;
  if (hierarchy || (process >= 5 && process <= 7) || process >= 13) return JpegFrameKind::Hierarchical;
  if (process == 3 || process == 11) return JpegFrameKind::Lossless;
  return precision == 12 ? JpegFrameKind::TwelveBit : JpegFrameKind::Supported;
}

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

// The code of the next marker from `at` on, and `at` moved past it, as
// libjpeg finds it: stray bytes and stuffed 0xFF 0x00 pairs are passed
// over, fill bytes swallowed. 0 at the end of the bytes.
uint8_t nextMarker(const uint8_t* b, size_t size, size_t& at) {
  for (;;) {
    const void* ff = at < size ? std::memchr(b + at, 0xFF, size - at) : nullptr;
    if (!ff) return at = size, 0;
    at = size_t(static_cast<const uint8_t*>(ff) - b) + 1;
    while (at < size && b[at] == 0xFF) ++at;
    if (at == size) return 0;
    if (b[at++] != 0x00) return b[at - 1];
  }
}

// A scan header's segment, after its length: Ns, Ns pairs of an
// identifier and table numbers, Ss, Se, and Ah and Al in a byte. Fields
// past the segment stay 0 (libjpeg refuses such a header).
JpegScanHeader scanHeaderOf(const uint8_t* segment, size_t length) {
  JpegScanHeader h;
  auto at = [&](size_t i) { return i < length ? segment[i] : uint8_t(0); };
  const size_t n = at(0);
  h.components = int(n < 4 ? n : 4);
  for (int i = 0; i < h.components; ++i) h.ids[i] = at(1 + 2 * size_t(i));
  h.Ss = at(1 + 2 * n), h.Se = at(2 + 2 * n), h.Ah = at(3 + 2 * n) >> 4, h.Al = at(3 + 2 * n) & 15;
  return h;
}

}  // namespace

JpegScans jpegScansOf(const uint8_t* b, size_t size, size_t keep) {
  JpegScans s;
  size_t at = 2;  // after SOI
  bool hierarchy = false;
  for (;;) {
    const uint8_t marker = nextMarker(b, size, at);
    if (marker == 0 || marker == kEoi) break;
    if (marker == kTem || isRestart(marker)) continue;  // markers without a segment
    if (size - at < 2) break;
    const size_t length = size_t(b[at]) << 8 | b[at + 1];
    if (length > size - at) break;
    if (length < 2) {
      at += 2;  // libjpeg skips nothing of it
      continue;
    }
    hierarchy |= marker == kDhp || marker == kExp;
    if (isFrame(marker) && s.frame == JpegFrameKind::None)
      s.frame = frameKind(marker, length > 2 ? b[at + 2] : 0, hierarchy);
    const bool kept = marker == kSos && s.count++ < keep;
    if (kept) s.headers.push_back(scanHeaderOf(b + at + 2, length - 2));
    at += length;
    if (kept) s.headers.back().dataStart = at;
    if (marker == kSos) at = skipScanData(b, size, at, s.entropyCodedBytes);
    if (kept) s.headers.back().dataEnd = at;
  }
  return s;
}

bool jpegMarkerInScanData(const uint8_t* b, size_t size, const JpegScans& scans, size_t at) {
  // The marker's first 0xFF: stuffed 0xFF 0x00 pairs are passed over.
  size_t marker = size;
  while (at < size) {
    const void* ff = std::memchr(b + at, 0xFF, size - at);
    if (!ff) break;
    const size_t start = size_t(static_cast<const uint8_t*>(ff) - b);
    size_t code = start + 1;
    while (code < size && b[code] == 0xFF) ++code;
    if (code == size || b[code] != 0x00) {
      marker = start;
      break;
    }
    at = code + 1;
  }
  // The headers are in the file's order: the last whose data starts before the marker.
  const auto after = std::upper_bound(scans.headers.begin(), scans.headers.end(), marker,
                                      [](size_t m, const JpegScanHeader& h) { return m < h.dataStart; });
  return after != scans.headers.begin() && marker <= std::prev(after)->dataEnd;
}

}  // namespace klhost
