// Images and an ICC profile for the image-file tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "tools/klhost/image_io.h"

namespace klhost {

// An image whose sample (x, y, c) is sample(x, y, c).
template <class Sample>
FileImage imageFrom(int32_t w, int32_t h, int channels, int depth, Sample sample) {
  FileImage im;
  im.width = w, im.height = h, im.channels = channels, im.depth = depth;
  im.allocate();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) im.set(x, y, c, uint16_t(sample(x, y, c)));
  return im;
}

// A profile libpng takes: an RGB display profile header and one tag over
// scattered bytes (libpng does not read back an iCCP chunk that compresses
// to fewer than 92 bytes).
inline std::vector<uint8_t> soundIccProfile() {
  std::vector<uint8_t> p(400, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  for (size_t i = 144; i < p.size(); ++i) p[i] = uint8_t((i * 2654435761u) >> 24);
  put32(0, uint32_t(p.size()));
  std::memcpy(&p[8], "\x04\x20\x00\x00", 4);
  std::memcpy(&p[12], "mntr", 4);
  std::memcpy(&p[16], "RGB ", 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  put32(68, 0xF6D6), put32(72, 0x10000), put32(76, 0xD32D);  // D50 white
  put32(128, 1);
  std::memcpy(&p[132], "desc", 4);
  put32(136, 144), put32(140, uint32_t(p.size() - 144));
  return p;
}

// Sends what a libpng write struct writes to `out`.
inline void writePngInto(png_structp png, std::vector<uint8_t>* out) {
  png_set_write_fn(
      png, out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
}

// A JPEG written with libjpeg directly, every sample `value`.
inline std::vector<uint8_t> flatJpeg(unsigned width, unsigned height, int components, J_COLOR_SPACE space,
                                     uint8_t value, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = width, c.image_height = height, c.input_components = components, c.in_color_space = space;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * size_t(components), value);
  for (unsigned y = 0; y < height; ++y) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(buf, buf + size);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return file;
}

}  // namespace klhost
