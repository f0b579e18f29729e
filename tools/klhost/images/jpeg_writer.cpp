#include "tools/klhost/images/jpeg_writer.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include <jerror.h>

#include "tools/klhost/images/jpeg_errors.h"
#include "tools/klhost/metadata/jpeg_metadata.h"

namespace klhost {

namespace {

// libjpeg's output into bytes that grow as they fill and are freed however
// the encode ends (libjpeg's own memory destination keeps the address of
// the buffer it grew to where a failed encode cannot free it).
struct JpegBytes {
  jpeg_destination_mgr mgr;
  std::vector<uint8_t> bytes;
  bool outOfMemory = false;

  explicit JpegBytes(j_compress_ptr cinfo) {
    mgr.init_destination = [](j_compress_ptr c) { of(c).grow(c, 0); };
    mgr.empty_output_buffer = [](j_compress_ptr c) -> boolean {
      JpegBytes& self = of(c);
      self.grow(c, self.bytes.size());
      return TRUE;
    };
    mgr.term_destination = [](j_compress_ptr c) { of(c).bytes.resize(of(c).bytes.size() - c->dest->free_in_buffer); };
    cinfo->dest = &mgr;
    cinfo->client_data = this;
  }
  static JpegBytes& of(j_compress_ptr cinfo) { return *static_cast<JpegBytes*>(cinfo->client_data); }

  // Room after the first `used` bytes: doubled, 64 KB at first. Memory that
  // runs out ends the encode through libjpeg's error, outside the catch.
  void grow(j_compress_ptr cinfo, size_t used) {
    try {
      bytes.resize(std::max<size_t>(size_t(64) << 10, 2 * used));
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    if (outOfMemory) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    mgr.next_output_byte = bytes.data() + used;
    mgr.free_in_buffer = bytes.size() - used;
  }
};

// Lives across the encode's setjmp, on the heap.
struct JpegEncode {
  jpeg_compress_struct cinfo;
  JpegError err;
  std::unique_ptr<JpegBytes> out;
  std::vector<uint8_t> row;
};

// The header: 8-bit RGB at quality 95, the density, then (once the
// compressor has started) the EXIF, XMP and ICC segments.
void startJpegEncode(JpegEncode& e, const FileImage& im) {
  e.cinfo.image_width = JDIMENSION(im.width);
  e.cinfo.image_height = JDIMENSION(im.height);
  e.cinfo.input_components = 3;
  e.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, 95, TRUE);
  setJpegDensity(&e.cinfo, im.metadata);
  jpeg_start_compress(&e.cinfo, TRUE);
  writeJpegMetadataMarkers(&e.cinfo, im.metadata);
  if (!im.iccProfile.empty())
    jpeg_write_icc_profile(&e.cinfo, im.iccProfile.data(), static_cast<unsigned int>(im.iccProfile.size()));
}

// Row `y` as 8-bit RGB: 16-bit samples rounded, alpha left out.
void jpegRowOf(const FileImage& im, int32_t y, uint8_t* row) {
  for (int32_t x = 0; x < im.width; ++x)
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = im.at(x, y, c);
      row[size_t(x) * 3 + size_t(c)] = uint8_t(im.depth == 16 ? (v * 255 + 32767) / 65535 : v);
    }
}

}  // namespace

std::vector<uint8_t> encodeJpeg(const FileImage& im, const EncodeCancelCheck& cancelled) {
  std::unique_ptr<JpegEncode> e(new JpegEncode);
  e->cinfo.err = jpeg_std_error(&e->err.mgr);
  e->err.mgr.error_exit = &jpegErrorExit;
  if (setjmp(e->err.jump)) {
    jpeg_destroy_compress(&e->cinfo);
    if (e->out && e->out->outOfMemory) throw std::bad_alloc();
    throw ImageError(std::string("cannot encode the JPEG file: ") + e->err.message);
  }
  jpeg_create_compress(&e->cinfo);
  e->out.reset(new JpegBytes(&e->cinfo));
  startJpegEncode(*e, im);
  e->row.resize(size_t(im.width) * 3);
  for (int32_t y = 0; y < im.height; ++y) {
    if (cancelled && cancelled()) {
      jpeg_destroy_compress(&e->cinfo);
      throw EncodeCancelled("encoding cancelled");
    }
    jpegRowOf(im, y, e->row.data());
    JSAMPROW r = e->row.data();
    jpeg_write_scanlines(&e->cinfo, &r, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  jpeg_destroy_compress(&e->cinfo);
  return std::move(e->out->bytes);
}

}  // namespace klhost
