// A PNG's metadata: pHYs (libpng's own), and the EXIF, XMP and IPTC in the
// chunks other tools write them in, wherever they stand in the file (before
// or after the image data). By precedence, a later copy of the same form
// ignored:
//   EXIF: an eXIf chunk, then the text `Raw profile type exif` or `APP1`;
//   XMP:  an iTXt keyed XML:com.adobe.xmp, then a zTXt or tEXt so keyed,
//         then the text `Raw profile type xmp`;
//   IPTC: the text `Raw profile type iptc`, then resource 0x0404 of
//         `Raw profile type 8bim`.
// These chunks are taken from libpng as unknown chunks, each held in memory
// of at most libpng's limit (kMaxPngChunkBytes) while it is handed over.
// The PNG reader asks pngChunkTaken which chunks to let libpng read for
// this; it skips the others unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <png.h>

#include "tools/klhost/metadata/image_metadata.h"

namespace klhost {

// libpng's limit on a chunk it holds in memory, which klhost keeps.
constexpr size_t kMaxPngChunkBytes = 8000000;

// Whether the metadata reader takes a chunk of `type` whose data starts
// with `start` (a text chunk's keyword and its NUL: at most 80 bytes).
bool pngChunkTaken(const uint8_t type[4], const uint8_t* start, size_t size);
// The bytes of a chunk's data that pngChunkTaken needs to see.
constexpr size_t kPngKeywordBytes = 80;

// Collects the chunks while libpng reads the file. Lives across the read's
// setjmp, so it is reached through a pointer that does not change.
class PngMetadataReader {
 public:
  // Before png_read_info: the chunks pngChunkTaken names come to this reader.
  void watch(png_structp png);
  // A chunk pngChunkTaken names that is larger than libpng holds: left out.
  void tooLarge(const uint8_t type[4], size_t size);
  // After the last chunk was read: the metadata, made upright (image_metadata.h).
  ImageMetadata finish(png_structp png, png_infop info);

 private:
  // The best copy of one kind so far: its rank (0 first) and its bytes.
  struct Copy {
    int rank = 1 << 30;
    std::vector<uint8_t> bytes;
    bool fromResources = false;  // IPTC: taken from an 8bim profile with other resources
    bool found() const { return rank < (1 << 30); }
  };
  static int chunk(png_structp png, png_unknown_chunkp c);
  void take(png_unknown_chunkp c);
  void takeText(const std::string& keyword, bool fromITxt, const std::string& text);
  static void offer(Copy& copy, int rank, std::vector<uint8_t> bytes);
  Copy exif_, xmp_, iptc_;
  std::vector<std::string> notes_;
};

// pHYs, eXIf, the XMP's iTXt and the IPTC's zTXt for png_write_info.
void setPngMetadata(png_structp png, png_infop info, const ImageMetadata& m);

}  // namespace klhost
