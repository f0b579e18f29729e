// A PNG's metadata: pHYs (libpng's own), and the EXIF, XMP and IPTC in the
// chunks other tools write them in, wherever they stand in the file (before
// or after the image data). By precedence, a later copy of the same form
// ignored:
//   EXIF: an eXIf chunk, then the text `Raw profile type exif` or `APP1`;
//   XMP:  an iTXt keyed XML:com.adobe.xmp, then a zTXt or tEXt so keyed,
//         then the text `Raw profile type xmp`;
//   IPTC: the text `Raw profile type iptc`, then resource 0x0404 of
//         `Raw profile type 8bim`.
// Once a copy of a form has been taken, or has failed (damaged, or larger
// than klhost keeps), later copies of that form and of lower ones are
// skipped unread; a higher form is still read.
// These chunks are taken from libpng as unknown chunks, each held in memory
// of at most libpng's limit (kMaxPngChunkBytes) while it is handed over.
// The PNG reader asks the metadata reader which chunks to let libpng read
// for this; it skips the others unread.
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

// The bytes of a chunk's data the metadata reader needs to see to know
// whether it takes the chunk (a text chunk's keyword and its NUL).
constexpr size_t kPngKeywordBytes = 80;

// Collects the chunks while libpng reads the file. Lives across the read's
// setjmp, so it is reached through a pointer that does not change.
class PngMetadataReader {
 public:
  // Before png_read_info: the chunks takes() names come to this reader.
  void watch(png_structp png);
  // Whether a chunk of `type` whose data starts with `start` (at most
  // kPngKeywordBytes of it) is taken: of a form klhost reads, whose place
  // is still open.
  bool takes(const uint8_t type[4], const uint8_t* start, size_t size);
  // A chunk takes() names that is larger than libpng holds: left out, and
  // its place closed.
  void tooLarge(const uint8_t type[4], const uint8_t* start, size_t startBytes, size_t size);
  // After the last chunk was read: the metadata, made upright (image_metadata.h).
  ImageMetadata finish(png_structp png, png_infop info);

 private:
  // One kind's best copy so far: the rank (0 first) of the best copy taken
  // or failed, which closes that place and the lower ones, and the bytes
  // of the best one taken.
  struct Copy {
    int rank = 1 << 30;
    bool found = false;
    std::vector<uint8_t> bytes;
    std::string resourcesNote;  // IPTC: what was left out of its 8bim profile
  };
  // A note and how often it was said.
  struct Note {
    std::string text;
    size_t times = 1;
  };
  static int chunk(png_structp png, png_unknown_chunkp c);
  void take(png_unknown_chunkp c);
  void takeText(const std::string& keyword, bool fromITxt, const std::string& text);
  // The copy a chunk would be, and its rank; null for a chunk of no form klhost reads.
  Copy* placeOf(const uint8_t type[4], const uint8_t* start, size_t size, int& rank);
  static void offer(Copy& copy, int rank, std::vector<uint8_t> bytes);
  // A copy that cannot be taken: its place is closed, and `text` said once.
  void fail(Copy& copy, int rank, const std::string& text);
  void note(const std::string& text);
  Copy exif_, xmp_, iptc_;
  // The copy being read, closed if memory runs out while it is.
  Copy* reading_ = nullptr;
  int readingRank_ = 0;
  std::vector<Note> notes_;
};

// pHYs, eXIf, the XMP's iTXt and the IPTC's zTXt for png_write_info.
void setPngMetadata(png_structp png, png_infop info, const ImageMetadata& m);

}  // namespace klhost
