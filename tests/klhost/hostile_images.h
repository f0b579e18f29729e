// Small image files whose headers claim far more than their data holds, as an
// attacker would write them: an interlaced PNG of a huge palette image, a
// PNG chunk whose length runs past the end of the file, and a
// JPEG whose frame outgrew its data, with comments that make the file as
// long as a sound one of that size. The *-claim files among the image fuzz
// seeds were written with these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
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

// `jpeg` with its frame header claiming w x h pixels.
inline std::vector<uint8_t> withFrameSize(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h) {
  auto isFrame = [](uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; };
  for (size_t at = 2; at + 9 < jpeg.size() && jpeg[at] == 0xFF; at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]))
    if (isFrame(jpeg[at + 1])) {
      // marker, length, precision, then height and width
      jpeg[at + 5] = uint8_t(h >> 8), jpeg[at + 6] = uint8_t(h);
      jpeg[at + 7] = uint8_t(w >> 8), jpeg[at + 8] = uint8_t(w);
      return jpeg;
    }
  throw std::runtime_error("no frame header before the first scan");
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

}  // namespace kltest
