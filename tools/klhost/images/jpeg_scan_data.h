// What a JPEG file's scans hold, read from its segments alone before
// libjpeg decodes anything: the entropy-coded bytes that can carry its
// blocks (as opposed to the tables, comments and application segments
// around them, which a file may hold in any amount), the scans' headers,
// which say what decoding them will cost, and the kind of its frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klhost {

// A scan header's fields: the components it codes, by their identifiers
// (bytes of the frame header), and its band and bits.
struct JpegScanHeader {
  int components = 0;
  uint8_t ids[4] = {};
  int Ss = 0, Se = 0, Ah = 0, Al = 0;
  // Where the scan's data starts (after the header) and where the marker
  // that ends it starts (its first 0xFF; the end of the bytes when none does).
  size_t dataStart = 0, dataEnd = 0;
};

// The frame's kind, from its marker and precision and the markers before it.
enum class JpegFrameKind { None, Supported, Hierarchical, Lossless, TwelveBit };

struct JpegScans {
  // The data bytes of every scan, each counted from the end of its scan
  // header to the marker that ends the scan: a stuffed 0xFF 0x00 pair
  // counts as the one data byte it stands for, restart markers and the fill
  // bytes before a marker count for nothing.
  uint64_t entropyCodedBytes = 0;
  uint64_t count = 0;  // scan headers
  std::vector<JpegScanHeader> headers;  // the first of them, as many as asked for
  JpegFrameKind frame = JpegFrameKind::None;  // of the first frame header; None: no frame header
};

// The scans of the JPEG file `file` (from its SOI), keeping the first
// `keep` headers. The walk goes from marker to marker as libjpeg's does,
// over stray bytes between segments and segments that claim less than
// their own length too; it ends at EOI, at the end of the bytes, or at a
// segment longer than the rest of them (libjpeg then refuses the file
// itself).
JpegScans jpegScansOf(const uint8_t* file, size_t size, size_t keep = 0);

// Whether the marker found from `at` on, past any bytes that are not one
// (as libjpeg looks for it after skipping bytes), stands within the data of
// one of `scans`' headers or ends it: then the skipped bytes are where
// image data should be, not between two segments.
bool jpegMarkerInScanData(const uint8_t* file, size_t size, const JpegScans& scans, size_t at);

}  // namespace klhost
