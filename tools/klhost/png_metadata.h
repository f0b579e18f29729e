// A PNG's metadata: the eXIf chunk, the XMP in an iTXt chunk keyed
// XML:com.adobe.xmp, and pHYs. The first two are taken from libpng as
// unknown chunks (libpng holds a chunk in memory of at most its 8 MB limit
// while it is handed over); pHYs is libpng's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <png.h>

#include "tools/klhost/image_metadata.h"

namespace klhost {

// Collects the chunks while libpng reads the file. Lives across the read's
// setjmp, so it is reached through a pointer that does not change.
class PngMetadataReader {
 public:
  // Before png_read_info: eXIf and iTXt chunks come to this reader.
  void watch(png_structp png);
  // After the last chunk was read: the metadata, made upright (image_metadata.h).
  ImageMetadata finish(png_structp png, png_infop info);

 private:
  static int chunk(png_structp png, png_unknown_chunkp c);
  void take(png_unknown_chunkp c);
  void takeXmp(const png_byte* data, size_t size);
  std::vector<uint8_t> exif_;
  std::string xmp_;
  bool haveExif_ = false, haveXmp_ = false;
  std::vector<std::string> notes_;
};

// pHYs, eXIf and the XMP's iTXt for png_write_info.
void setPngMetadata(png_structp png, png_infop info, const ImageMetadata& m);

}  // namespace klhost
