// Small image files whose headers claim far more than their data holds, as an
// attacker would write them: an interlaced PNG of a huge palette image, a
// PNG chunk whose length runs past the end of the file, and an
// arithmetic-coded JPEG whose frame outgrew its data. The *-claim files
// among the image fuzz seeds were written with these.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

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

// A flat grey baseline JPEG of w x h pixels, arithmetic-coded, written
// with libjpeg; its frame header then claims claimedW x claimedH. Throws
// when the library cannot code arithmetically.
inline std::vector<uint8_t> arithmeticJpegClaim(unsigned w, unsigned h, uint16_t claimedW, uint16_t claimedH) {
  struct Writer {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
  };
  std::unique_ptr<Writer> wr(new Writer);
  wr->c.err = jpeg_std_error(&wr->err);
  wr->err.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Writer*>(c->client_data)->jump, 1); };
  wr->c.client_data = wr.get();
  if (setjmp(wr->jump)) {
    jpeg_destroy_compress(&wr->c);
    std::free(wr->buffer);
    throw std::runtime_error("libjpeg cannot write arithmetic-coded files");
  }
  jpeg_create_compress(&wr->c);
  jpeg_mem_dest(&wr->c, &wr->buffer, &wr->size);
  wr->c.image_width = w, wr->c.image_height = h, wr->c.input_components = 3, wr->c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&wr->c);
  wr->c.arith_code = TRUE;
  jpeg_start_compress(&wr->c, TRUE);
  wr->row.assign(size_t(w) * 3, 128);
  for (unsigned y = 0; y < h; ++y) {
    JSAMPROW r = wr->row.data();
    jpeg_write_scanlines(&wr->c, &r, 1);
  }
  jpeg_finish_compress(&wr->c);
  std::vector<uint8_t> jpg(wr->buffer, wr->buffer + wr->size);
  jpeg_destroy_compress(&wr->c);
  std::free(wr->buffer);
  // The frame header (SOF9): marker, length, precision, then height and width.
  for (size_t i = 2; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC9) {
      jpg[i + 5] = uint8_t(claimedH >> 8), jpg[i + 6] = uint8_t(claimedH);
      jpg[i + 7] = uint8_t(claimedW >> 8), jpg[i + 8] = uint8_t(claimedW);
      return jpg;
    }
  throw std::runtime_error("no arithmetic frame header written");
}

}  // namespace kltest
