// Images and an ICC profile for the image-file tests.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "tools/klhost/images/image_io.h"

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

// `im` as an Adam7-interlaced PNG written with libpng directly.
inline std::vector<uint8_t> adam7Png(const FileImage& im) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  writePngInto(png, &out);
  png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), im.depth,
               im.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (im.depth == 16) png_set_swap(png);  // the samples are in the machine's order
  png_set_interlace_handling(png);
  std::vector<png_bytep> rows(size_t(im.height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(im.data.data() + y * im.rowSamples() * im.sampleBytes());
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

enum class JpegCoding { Baseline, Progressive, Arithmetic };

// A JPEG written with libjpeg directly from `samples`: width x height pixels
// of `components` interleaved samples in `space`, at libjpeg's default
// quality, in the scans of `script` when one is given (libjpeg checks it)
// and, from RGB, with the luma sampled `lumaSampling` times as often as
// the chroma across and down. Throws when libjpeg refuses (a build without
// arithmetic coding, a script it does not take).
inline std::vector<uint8_t> libjpegFile(const std::vector<uint8_t>& samples, unsigned width, unsigned height,
                                        int components, J_COLOR_SPACE space, JpegCoding coding,
                                        const std::vector<jpeg_scan_info>& script = {},
                                        std::pair<int, int> lumaSampling = {2, 2}) {
  struct Writer {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
  };
  std::unique_ptr<Writer> wr(new Writer);
  wr->c.err = jpeg_std_error(&wr->err);
  wr->err.error_exit = [](j_common_ptr c) {
    auto* w = static_cast<Writer*>(c->client_data);
    (*c->err->format_message)(c, w->message);
    std::longjmp(w->jump, 1);
  };
  wr->c.client_data = wr.get();
  if (setjmp(wr->jump)) {
    jpeg_destroy_compress(&wr->c);
    std::free(wr->buffer);
    throw std::runtime_error(std::string("libjpeg cannot write the file: ") + wr->message);
  }
  jpeg_create_compress(&wr->c);
  jpeg_mem_dest(&wr->c, &wr->buffer, &wr->size);
  wr->c.image_width = width, wr->c.image_height = height, wr->c.input_components = components;
  wr->c.in_color_space = space;
  jpeg_set_defaults(&wr->c);
  if (coding == JpegCoding::Progressive) jpeg_simple_progression(&wr->c);
  wr->c.arith_code = coding == JpegCoding::Arithmetic;
  if (!script.empty()) wr->c.scan_info = script.data(), wr->c.num_scans = int(script.size());
  if (space == JCS_RGB)
    wr->c.comp_info[0].h_samp_factor = lumaSampling.first, wr->c.comp_info[0].v_samp_factor = lumaSampling.second;
  jpeg_start_compress(&wr->c, TRUE);
  const size_t rowSamples = size_t(width) * size_t(components);
  for (unsigned y = 0; y < height; ++y) {
    JSAMPROW r = const_cast<JSAMPLE*>(samples.data() + y * rowSamples);
    jpeg_write_scanlines(&wr->c, &r, 1);
  }
  jpeg_finish_compress(&wr->c);
  std::vector<uint8_t> file(wr->buffer, wr->buffer + wr->size);
  jpeg_destroy_compress(&wr->c);
  std::free(wr->buffer);
  return file;
}

// A JPEG written with libjpeg directly, every sample `value`.
inline std::vector<uint8_t> flatJpeg(unsigned width, unsigned height, int components, J_COLOR_SPACE space,
                                     uint8_t value, JpegCoding coding) {
  const std::vector<uint8_t> samples(size_t(width) * size_t(height) * size_t(components), value);
  return libjpegFile(samples, width, height, components, space, coding);
}

}  // namespace klhost
