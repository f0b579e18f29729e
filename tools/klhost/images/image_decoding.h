// What the PNG and JPEG readers share: the file's bytes as the input hands
// them over, the checks of a picture's shape, its rows stored as they are
// decoded, and the decoded image made upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/klhost/images/file_image.h"

namespace klhost {

// A file's contents: in memory, or (a PNG file) read from the open file as
// the decoder asks for them, so no copy of the whole file is held. The
// first `held` bytes are in memory either way.
struct FileBytes {
  const uint8_t* data;
  size_t size;  // in memory, or the file's size (a pipe's: the most read)
  FILE* file = nullptr;
  size_t held = 0;
  bool sizeKnown = true;
  // What the file plausibly holds, for a first reservation (a pipe: nothing known).
  size_t plausibleBytes() const { return sizeKnown ? size : 0; }
};

// Decoded sizes are capped so a hostile header cannot ask for more memory
// than the machine has: sides up to 32767 and at most 4 Gi samples.
constexpr uint64_t kMaxSamples = uint64_t(1) << 32;

// Throws ImageError for an empty picture or one beyond those caps.
void checkShape(uint64_t w, uint64_t h, int channels, const std::string& name);

// A header's sides beyond the cap, refused before anything is allocated for
// them; `destroy` frees the decoder's state first.
template <class Destroy>
void refuseSidesBeyondTheCap(uint64_t w, uint64_t h, const std::string& name, Destroy destroy) {
  if (w <= uint64_t(kMaxSide) && h <= uint64_t(kMaxSide)) return;
  destroy();
  checkShape(w, h, 3, name);
}

// A decoded image's shape checked, and the image made upright as its
// metadata says it was stored.
void finishDecodedImage(FileImage& im, const std::string& name);

// Appends one decoded row (8-bit samples, or 16-bit ones in the machine's
// order) to the image's samples. The first reservation is what a file of
// `fileBytes` bytes plausibly holds (deflate and JPEG rarely pack photos
// tighter than 16:1); beyond it capacity doubles as rows arrive but never
// passes the whole image, so memory grows with the data actually decoded.
void appendRow(host::PixelBytes& samples, const uint8_t* row, size_t rowBytes, size_t totalBytes, size_t fileBytes);

// Asks `check`, when given, about the picture before its pixels are
// decoded; `destroy` frees the decoder's state should it end the read.
template <class Destroy>
void checkBeforePixels(const ReadShapeCheck& check, const ImageShape& shape, Destroy destroy) {
  if (!check) return;
  try {
    check(shape);
  } catch (...) {
    destroy();
    throw;
  }
}

}  // namespace klhost
