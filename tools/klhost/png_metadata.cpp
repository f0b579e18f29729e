#include "tools/klhost/png_metadata.h"

#include <cstring>
#include <new>

#include <zlib.h>

namespace klhost {

namespace {

const char kXmpKeyword[] = "XML:com.adobe.xmp";

// A compressed packet inflated, at most kMaxXmpBytes of it; false when
// the data is damaged or holds more.
bool inflateXmp(const png_byte* data, size_t size, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<png_byte*>(data);
  z.avail_in = uInt(size);
  unsigned char piece[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = piece;
    z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(piece), sizeof piece - z.avail_out);
    if (out.size() > kMaxXmpBytes || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0)) rc = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

void PngMetadataReader::watch(png_structp png) {
  static const png_byte kChunks[] = "eXIf\0iTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kChunks, 2);
  png_set_read_user_chunk_fn(png, this, &PngMetadataReader::chunk);
}

// Called from inside libpng: nothing may be thrown through it, and a chunk
// that memory does not suffice for is left out.
int PngMetadataReader::chunk(png_structp png, png_unknown_chunkp c) {
  auto* self = static_cast<PngMetadataReader*>(png_get_user_chunk_ptr(png));
  try {
    self->take(c);
  } catch (const std::bad_alloc&) {
    self->notes_.push_back(std::string("not enough memory to keep its ") + (c->name[0] == 'e' ? "EXIF" : "XMP") +
                           ": it is left out of the output");
  }
  return 1;  // handled: libpng keeps nothing of it
}

void PngMetadataReader::take(png_unknown_chunkp c) {
  const size_t size = c->size;
  if (std::memcmp(c->name, "eXIf", 4) == 0 && !haveExif_) {
    // Some writers keep the JPEG segment's header in front of the block.
    const size_t skip = size >= 6 && std::memcmp(c->data, "Exif\0", 5) == 0 ? 6 : 0;
    exif_.assign(c->data + skip, c->data + size);
    haveExif_ = true;
  } else if (std::memcmp(c->name, "iTXt", 4) == 0 && !haveXmp_ && size >= sizeof kXmpKeyword &&
             std::memcmp(c->data, kXmpKeyword, sizeof kXmpKeyword) == 0) {
    takeXmp(c->data + sizeof kXmpKeyword, size - sizeof kXmpKeyword);
  }
}

// After the keyword: the compression flag and method, the language tag and
// the translated keyword (each ended by a NUL), then the text.
void PngMetadataReader::takeXmp(const png_byte* data, size_t size) {
  haveXmp_ = true;
  const png_byte* end = data + size;
  const png_byte* p = size >= 2 ? data + 2 : end;
  for (int field = 0; field < 2 && p < end; ++field) {
    const void* nul = std::memchr(p, 0, size_t(end - p));
    p = nul ? static_cast<const png_byte*>(nul) + 1 : end;
  }
  if (p >= end) return;  // no text
  if (data[0] == 0) {
    xmp_.assign(reinterpret_cast<const char*>(p), size_t(end - p));
  } else if (!inflateXmp(p, size_t(end - p), xmp_)) {
    xmp_.clear();
    notes_.push_back("its compressed XMP is damaged or larger than " + std::to_string(kMaxXmpBytes >> 20) +
                     " MB: it is left out of the output");
  }
}

ImageMetadata PngMetadataReader::finish(png_structp png, png_infop info) {
  ImageMetadata m;
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) && x > 0 && y > 0 && x <= 0x7FFFFFFF && y <= 0x7FFFFFFF) {
    m.resolution.x = x, m.resolution.y = y;
    m.resolution.unit = unit == PNG_RESOLUTION_METER ? Resolution::Unit::kPerMetre : Resolution::Unit::kAspect;
  }
  keepExifAndXmp(m, haveExif_ ? &exif_ : nullptr, haveXmp_ && !xmp_.empty() ? &xmp_ : nullptr, "pHYs");
  m.notes.insert(m.notes.begin(), notes_.begin(), notes_.end());
  return m;
}

void setPngMetadata(png_structp png, png_infop info, const ImageMetadata& m) {
  int unit = 0;
  uint32_t x = 0, y = 0;
  if (pngPhysical(m.resolution, unit, x, y))
    png_set_pHYs(png, info, x, y, unit == 1 ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
  // The EXIF and XMP say the density pHYs says (libpng copies both).
  std::vector<uint8_t> exif = m.exif;
  std::string xmp = m.xmp;
  TiffResolution density;
  matchResolution(exif, xmp, tiffResolutionOfPng(m.resolution, density), density);
  if (!exif.empty()) png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
  if (!xmp.empty()) {
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_NONE;
    text.key = const_cast<char*>(kXmpKeyword);
    text.text = const_cast<char*>(xmp.c_str());
    text.itxt_length = xmp.size();
    text.lang = const_cast<char*>("");
    text.lang_key = const_cast<char*>("");
    png_set_text(png, info, &text, 1);
  }
}

}  // namespace klhost
