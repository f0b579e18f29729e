// Small image files whose headers claim far more than their data holds, as an
// attacker would write them: an interlaced PNG of a huge palette image, a
// PNG chunk whose length runs past the end of the file, and a
// JPEG whose frame outgrew its data, with comments that make the file as
// long as a sound one of that size. The *-claim files among the image fuzz
// seeds were written with these. And small files that cost time rather
// than memory: JPEGs whose scans code the image again and again, and a PNG
// whose compressed data goes on after its last row (the repeated-scan and
// data-after-rows seeds).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include <zlib.h>

#include "tests/klhost/image_fixtures.h"

namespace kltest {

inline void putBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (24 - 8 * i)));
}

// One PNG chunk; `claimed` is the length written in its header (the data's
// own length unless given), and only a chunk whose claim is its data's
// length gets its CRC.
inline void appendPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data,
                           uint32_t claimed = UINT32_MAX) {
  if (claimed == UINT32_MAX) claimed = uint32_t(data.size());
  putBigEndian32(png, claimed);
  const size_t typeAt = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  if (claimed == data.size()) putBigEndian32(png, uint32_t(crc32(0, &png[typeAt], uInt(4 + data.size()))));
}

// The signature and a header chunk.
inline std::vector<uint8_t> pngStart(uint32_t w, uint32_t h, uint8_t bitDepth, uint8_t colourType, bool adam7) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian32(header, w);
  putBigEndian32(header, h);
  header.insert(header.end(), {bitDepth, colourType, 0, 0, uint8_t(adam7 ? 1 : 0)});
  appendPngChunk(png, "IHDR", header);
  return png;
}

// A w x h one-bit palette image with a transparent colour, Adam7
// interlaced, whose data is `dataBytes` zero bytes stored uncompressed and
// then ends. Its packed pixels fit what that much deflate data can stand
// for, but decoded (palette to RGBA) the header claims 32 times more.
inline std::vector<uint8_t> interlacedPaletteClaim(uint32_t w, uint32_t h, size_t dataBytes) {
  std::vector<uint8_t> png = pngStart(w, h, 1, 3, true);
  appendPngChunk(png, "PLTE", {10, 20, 30, 200, 100, 50});
  appendPngChunk(png, "tRNS", {0});
  const std::vector<uint8_t> zeros(dataBytes, 0);
  std::vector<uint8_t> stored(compressBound(uLong(dataBytes)));
  uLongf storedSize = uLongf(stored.size());
  if (compress2(stored.data(), &storedSize, zeros.data(), uLong(zeros.size()), 0) != Z_OK)
    throw std::runtime_error("zlib refused the image data");
  stored.resize(storedSize);
  appendPngChunk(png, "IDAT", stored);
  appendPngChunk(png, "IEND", {});
  return png;
}

// A 1 x 1 RGB PNG cut off three bytes into a chunk of `type` that claims
// `claimed` bytes (44 bytes in all).
inline std::vector<uint8_t> chunkLongerThanFile(const char* type, uint32_t claimed) {
  std::vector<uint8_t> png = pngStart(1, 1, 8, 2, false);
  appendPngChunk(png, type, {'k', 'e', 'y'}, claimed);
  return png;
}

// The same with a text chunk's keyword (and its NUL) as the chunk's first bytes.
inline std::vector<uint8_t> keyedChunkLongerThanFile(const char* type, const std::string& keyword, uint32_t claimed) {
  std::vector<uint8_t> png = pngStart(1, 1, 8, 2, false);
  std::vector<uint8_t> start(keyword.begin(), keyword.end());
  start.push_back(0);
  appendPngChunk(png, type, start, claimed);
  return png;
}

// Where the frame header of `jpeg` starts (its 0xFF): the marker, the
// length, the precision, then height and width.
inline size_t frameHeaderAt(const std::vector<uint8_t>& jpeg) {
  auto isFrame = [](uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; };
  for (size_t at = 2; at + 9 < jpeg.size() && jpeg[at] == 0xFF; at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]))
    if (isFrame(jpeg[at + 1])) return at;
  throw std::runtime_error("no frame header before the first scan");
}

// `jpeg` with its frame header claiming w x h pixels.
inline std::vector<uint8_t> withFrameSize(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h) {
  const size_t at = frameHeaderAt(jpeg);
  jpeg[at + 5] = uint8_t(h >> 8), jpeg[at + 6] = uint8_t(h);
  jpeg[at + 7] = uint8_t(w >> 8), jpeg[at + 8] = uint8_t(w);
  return jpeg;
}

// `jpeg` with its frame header's marker and precision set, as a frame of
// another process begins (SOF3 lossless, SOF5 differential, SOF1 with 12 bits).
inline std::vector<uint8_t> withFrameKind(std::vector<uint8_t> jpeg, uint8_t marker, uint8_t precision) {
  const size_t at = frameHeaderAt(jpeg);
  jpeg[at + 1] = marker, jpeg[at + 4] = precision;
  return jpeg;
}

// `jpeg` with `bytes` bytes of comment segments right after its SOI.
inline std::vector<uint8_t> withComments(std::vector<uint8_t> jpeg, size_t bytes) {
  std::vector<uint8_t> comments;
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min<size_t>(left, 65533);
    comments.insert(comments.end(), {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t(n + 2)});
    comments.insert(comments.end(), n, 'c');
    left -= n;
  }
  jpeg.insert(jpeg.begin() + 2, comments.begin(), comments.end());
  return jpeg;
}

// A flat grey JPEG of w x h pixels written by libjpeg in `coding`, its
// frame header then claiming claimedW x claimedH and `commentBytes` of
// comments in front of it. Throws when the library cannot code so.
inline std::vector<uint8_t> jpegClaim(klhost::JpegCoding coding, unsigned w, unsigned h, uint16_t claimedW,
                                      uint16_t claimedH, size_t commentBytes = 0) {
  const std::vector<uint8_t> flat = klhost::flatJpeg(w, h, 3, JCS_RGB, 128, coding);
  return withComments(withFrameSize(flat, claimedW, claimedH), commentBytes);
}

// ---- JPEG scans ------------------------------------------------------------------------

// One scan of a scan script: its components (indices) and its spectral
// selection and successive approximation.
inline jpeg_scan_info scanOf(std::initializer_list<int> components, int Ss, int Se, int Ah, int Al) {
  jpeg_scan_info scan{};
  for (int c : components) scan.component_index[scan.comps_in_scan++] = c;
  scan.Ss = Ss, scan.Se = Se, scan.Ah = Ah, scan.Al = Al;
  return scan;
}

// Scripts for three components. Sequential, a scan for each component: the
// first leaves two out, so the decoder keeps every coefficient until the end.
inline std::vector<jpeg_scan_info> scanPerComponent() {
  return {scanOf({0}, 0, 63, 0, 0), scanOf({1}, 0, 63, 0, 0), scanOf({2}, 0, 63, 0, 0)};
}

// Progressive by spectral selection alone: every band at full precision in
// its first scan.
inline std::vector<jpeg_scan_info> spectralScans() {
  return {scanOf({0, 1, 2}, 0, 0, 0, 0), scanOf({0}, 1, 63, 0, 0), scanOf({1}, 1, 63, 0, 0), scanOf({2}, 1, 63, 0, 0)};
}

// Progressive with a scan for every bit of every AC coefficient of
// `component` from `topBit` down, the other components' in one scan each:
// 63 * (topBit + 1) + 3 scans, each coding something no earlier one did.
inline std::vector<jpeg_scan_info> bitByBitScans(int component, int topBit) {
  std::vector<jpeg_scan_info> script = {scanOf({0, 1, 2}, 0, 0, 0, 0)};
  for (int c = 0; c < 3; ++c) {
    if (c != component) {
      script.push_back(scanOf({c}, 1, 63, 0, 0));
      continue;
    }
    for (int k = 1; k < 64; ++k) {
      script.push_back(scanOf({c}, k, k, 0, topBit));
      for (int bit = topBit; bit > 0; --bit) script.push_back(scanOf({c}, k, k, bit, bit - 1));
    }
  }
  return script;
}

// Progressive scans of a grey image that code coefficient k in bits(k)
// bits, each bit in a scan of its own: a first scan of the top one, then a
// refinement of each lower one. Every bit is coded once, as a sound file
// codes it.
template <class BitsOf>
std::vector<jpeg_scan_info> greyBitScans(BitsOf bits) {
  std::vector<jpeg_scan_info> script;
  for (int k = 0; k < 64; ++k) {
    const int top = bits(k) - 1;
    script.push_back(scanOf({0}, k, k, 0, top));
    for (int bit = top; bit > 0; --bit) script.push_back(scanOf({0}, k, k, bit, bit - 1));
  }
  return script;
}

// The longest script libjpeg's cjpeg takes (100 scans) for colour: the DC
// of all three components in two steps, each chroma's AC in one scan, the
// luma's AC in 48 bands of one or two coefficients, each band in two bits.
inline std::vector<jpeg_scan_info> lumaInTwoBitsScans() {
  std::vector<jpeg_scan_info> script = {scanOf({0, 1, 2}, 0, 0, 0, 1), scanOf({1}, 1, 63, 0, 0),
                                        scanOf({2}, 1, 63, 0, 0)};
  for (int k = 1; k < 64; k += k < 34 ? 1 : 2) {
    const int last = k < 34 ? k : k + 1;
    script.push_back(scanOf({0}, k, last, 0, 1));
    script.push_back(scanOf({0}, k, last, 1, 0));
  }
  script.push_back(scanOf({0, 1, 2}, 0, 0, 1, 0));
  return script;
}

// Where scan `index` (from 0) of `jpeg` starts (its SOS marker) and where
// its data ends (at the next marker other than a restart).
inline std::pair<size_t, size_t> scanBounds(const std::vector<uint8_t>& jpeg, int index) {
  auto endsData = [&](size_t at) {
    return jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && !(jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7);
  };
  int seen = 0;
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9;) {
    size_t end = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    if (jpeg[at + 1] == 0xDA) {
      while (end + 1 < jpeg.size() && !endsData(end)) ++end;
      if (seen++ == index) return {at, end};
    }
    at = end;
  }
  throw std::runtime_error("the JPEG has no such scan");
}

// `jpeg` with its scan `index` (header and data) repeated `times` more
// times right after it.
inline std::vector<uint8_t> withRepeatedScan(std::vector<uint8_t> jpeg, int index, size_t times) {
  const std::pair<size_t, size_t> scan = scanBounds(jpeg, index);
  const std::vector<uint8_t> copy(jpeg.begin() + long(scan.first), jpeg.begin() + long(scan.second));
  std::vector<uint8_t> copies;
  copies.reserve(copy.size() * times);
  for (size_t i = 0; i < times; ++i) copies.insert(copies.end(), copy.begin(), copy.end());
  jpeg.insert(jpeg.begin() + long(scan.second), copies.begin(), copies.end());
  return jpeg;
}

// `jpeg` with the version of its JFIF segment set to major.minor.
inline std::vector<uint8_t> withJfifVersion(std::vector<uint8_t> jpeg, uint8_t major, uint8_t minor) {
  static const uint8_t kJfif[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  const auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(kJfif), std::end(kJfif));
  if (at == jpeg.end()) throw std::runtime_error("no JFIF segment");
  at[9] = major, at[10] = minor;
  return jpeg;
}

// `jpeg` with `stray` bytes in front of its first segment of `marker`.
inline std::vector<uint8_t> withBytesBefore(std::vector<uint8_t> jpeg, uint8_t marker,
                                            const std::vector<uint8_t>& stray) {
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF; at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]))
    if (jpeg[at + 1] == marker) {
      jpeg.insert(jpeg.begin() + long(at), stray.begin(), stray.end());
      return jpeg;
    }
  throw std::runtime_error("no such segment before the first scan");
}

// An arithmetic-coded JPEG of side x side pixels of noise in `script`,
// with the luma sampled as `lumaSampling` says.
inline std::vector<uint8_t> noiseJpeg(const std::vector<jpeg_scan_info>& script, unsigned side = 16,
                                      std::pair<int, int> lumaSampling = {2, 2}) {
  std::vector<uint8_t> noise(size_t(side) * side * 3);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 11);
  return klhost::libjpegFile(noise, side, side, 3, JCS_RGB, klhost::JpegCoding::Arithmetic, script, lumaSampling);
}

// A 16 x 16 noiseJpeg, its frame then claiming claimedW x claimedH and its
// scan `repeated` coded `times` more times. The noise makes each repeat
// about 140 bytes of data, which the bound of a bit per block takes as data
// for the claim; past them the decoder reads zeros, a flat rest.
inline std::vector<uint8_t> repeatedScanJpeg(const std::vector<jpeg_scan_info>& script, int repeated, size_t times,
                                             uint16_t claimedW, uint16_t claimedH) {
  return withFrameSize(withRepeatedScan(noiseJpeg(script), repeated, times), claimedW, claimedH);
}

// ---- PNG data after the last row -----------------------------------------------------

// A 16 x 16 RGB PNG whose one zlib stream goes on after the rows with
// zeros: `head` (signature, header and an IDAT with the rows and 64 KiB of
// zeros), any number of `unit` (an IDAT of about 1 KB standing for 1 MiB
// of zeros more), and `end(units)` (the IDAT that closes the stream, with
// its check value for that many units, and IEND).
struct PngWithDataTail {
  static constexpr size_t kUnitZeros = size_t(1) << 20;
  std::vector<uint8_t> head, unit;
  uLong rowsAdler = 1;  // of the rows and the head's zeros
  std::vector<uint8_t> end(uint64_t units) const {
    // Zeros leave the sum of the bytes as it is and add it to the second sum once each.
    const uint64_t a = rowsAdler & 0xFFFF, b = rowsAdler >> 16, zeros = units * kUnitZeros;
    const uint32_t adler = uint32_t(((b + zeros % 65521 * a) % 65521) << 16 | a);
    std::vector<uint8_t> last = {0x03, 0x00};  // an empty final block
    putBigEndian32(last, adler);
    std::vector<uint8_t> out;
    appendPngChunk(out, "IDAT", last);
    appendPngChunk(out, "IEND", {});
    return out;
  }
  std::vector<uint8_t> file(uint64_t units) const {
    std::vector<uint8_t> out = head;
    for (uint64_t i = 0; i < units; ++i) out.insert(out.end(), unit.begin(), unit.end());
    const std::vector<uint8_t> e = end(units);
    out.insert(out.end(), e.begin(), e.end());
    return out;
  }
};

// Deflates `in` into `out` with `flush` (the stream's output all taken).
inline void deflateAll(z_stream& z, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int flush) {
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  uint8_t buf[1 << 14];
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib refused to deflate");
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (z.avail_out == 0);
}

inline PngWithDataTail pngWithDataTail() {
  PngWithDataTail png;
  png.head = pngStart(16, 16, 8, 2, false);
  std::vector<uint8_t> rows;
  for (int y = 0; y < 16; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < 16 * 3; ++x) rows.push_back(uint8_t(x * 5 + y * 16));
  }
  const std::vector<uint8_t> zeros(size_t(64) << 10, 0);
  std::vector<uint8_t> data;
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("zlib cannot start");
  deflateAll(z, rows, data, Z_NO_FLUSH);
  deflateAll(z, zeros, data, Z_SYNC_FLUSH);  // ends on a byte, more blocks may follow
  png.rowsAdler = z.adler;
  deflateEnd(&z);
  appendPngChunk(png.head, "IDAT", data);
  // The unit's blocks look back at most 32 KiB, which are zeros wherever it goes.
  z_stream u{};
  if (deflateInit2(&u, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib cannot start");
  deflateSetDictionary(&u, zeros.data(), uInt(32768));
  std::vector<uint8_t> unitData;
  deflateAll(u, std::vector<uint8_t>(PngWithDataTail::kUnitZeros, 0), unitData, Z_SYNC_FLUSH);
  deflateEnd(&u);
  appendPngChunk(png.unit, "IDAT", unitData);
  return png;
}

}  // namespace kltest
