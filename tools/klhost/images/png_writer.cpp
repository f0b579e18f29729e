#include "tools/klhost/images/png_writer.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include "tools/klhost/images/png_deflate.h"
#include "tools/klhost/images/png_errors.h"
#include "tools/klhost/metadata/png_metadata.h"

namespace klhost {

namespace {

// Lives across the encode's setjmp, on the heap (see png_reader.cpp).
struct PngEncode {
  PngErrorText error;
  std::vector<uint8_t> output;
};

void pngWriteMemory(png_structp png, png_bytep data, png_size_t n) {
  auto* e = static_cast<PngEncode*>(png_get_io_ptr(png));
  e->output.insert(e->output.end(), data, data + n);
}

void pngFlush(png_structp) {}

void pngProbeError(png_structp png, png_const_charp msg) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = msg ? msg : "refused by libpng";
  png_longjmp(png, 1);
}

void setPngHeader(png_structp png, png_infop info, const FileImage& im) {
  png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), im.depth,
               im.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
}

void setPngProfile(png_structp png, png_infop info, const FileImage& im) {
  png_set_iCCP(png, info, im.iccName.empty() ? "ICC profile" : im.iccName.c_str(), 0, im.iccProfile.data(),
               png_uint_32(im.iccProfile.size()));
}

// Whether libpng takes the image's ICC profile for a PNG of its layout; a
// profile read from a JPEG is kept as it came and may be damaged. Asked on a
// throwaway write struct with the same settings as the real one, so that a
// refusal cannot stop the real write.
bool pngAcceptsProfile(const FileImage& im, std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, &pngProbeError, &pngWarning);
  if (!png) return why = "out of memory", false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return why = "out of memory", false;
  }
  bool accepted = false;
  if (!setjmp(png_jmpbuf(png))) {
    setPngHeader(png, info, im);
    setPngProfile(png, info, im);
    accepted = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
    if (!accepted) why = "refused by libpng";
  }
  png_destroy_write_struct(&png, &info);
  return accepted;
}

// The signature and the chunks before the image data, through libpng.
void writePngHeaderChunks(PngEncode& e, const FileImage& im, bool withProfile) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e.error, &pngError, &pngWarning);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ImageError(std::string("cannot encode the PNG file: ") + e.error.message);
  }
  png_set_write_fn(png, &e, &pngWriteMemory, &pngFlush);
  setPngHeader(png, info, im);
  if (withProfile) setPngProfile(png, info, im);
  setPngMetadata(png, info, im.metadata);
  png_write_info(png, info);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

std::vector<uint8_t> encodePng(const FileImage& im, std::string* droppedProfile, unsigned threads,
                               const EncodeCancelCheck& cancelled) {
  std::string why;
  const bool withProfile = !im.iccProfile.empty() && pngAcceptsProfile(im, why);
  if (!im.iccProfile.empty() && !withProfile && droppedProfile) *droppedProfile = why;
  std::unique_ptr<PngEncode> e(new PngEncode);
  // libpng writes the signature and the header chunks; with no rows given it
  // writes no image data, which follows from appendPngImageData: the Up
  // filter on every row and zlib's fastest level (a photo or a painting
  // about a tenth larger than level 3 with libpng's filter search, in a
  // third of the time), deflated in strips on every core.
  writePngHeaderChunks(*e, im, withProfile);
  const size_t rowSamples = size_t(im.width) * size_t(im.channels);
  const size_t rowBytes = rowSamples * (im.depth == 16 ? 2 : 1);
  // 8-bit rows are deflated where they lie; 16-bit ones become big-endian.
  appendPngImageData(
      e->output, rowBytes, uint32_t(im.height),
      [&im, rowSamples, rowBytes](uint32_t y, uint8_t* scratch) -> const uint8_t* {
        const uint8_t* row = im.data.data() + size_t(y) * rowBytes;
        if (im.depth == 8) return row;
        for (size_t i = 0; i < rowSamples; ++i) {
          uint16_t v;
          std::memcpy(&v, row + 2 * i, 2);
          scratch[2 * i] = uint8_t(v >> 8), scratch[2 * i + 1] = uint8_t(v);
        }
        return scratch;
      },
      threads, cancelled);
  return std::move(e->output);
}

}  // namespace klhost
