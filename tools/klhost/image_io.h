// Image files for klhost: PNG (8 or 16 bits a channel) and JPEG, read with
// libpng and libjpeg into RGB or RGBA samples in the file's own range, and
// written back atomically (a temporary file beside the target, then rename).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/large_blocks.h"
#include "tools/klhost/image_error.h"
#include "tools/klhost/image_metadata.h"

namespace klhost {

enum class FileFormat { Png, Jpeg };

struct FileImage {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 3;  // 3: RGB, 4: RGBA
  int depth = 8;     // 8 or 16 bits a sample
  // Interleaved samples in the file's range: a byte each at 8 bits (the
  // host's own layout, so an RGB image passes to the host without a copy), a
  // 16-bit word in the machine's order each at 16 bits (0..65535).
  host::PixelBytes data;
  std::vector<uint8_t> iccProfile;
  std::string iccName;
  // Kept from the file read to the file written; the samples are upright.
  ImageMetadata metadata;
  FileFormat format = FileFormat::Png;

  size_t sampleBytes() const { return depth == 16 ? 2 : 1; }
  size_t rowSamples() const { return size_t(width) * size_t(channels); }
  size_t sampleCount() const { return data.size() / sampleBytes(); }
  // Whether the samples are exactly what the shape needs.
  bool samplesFitShape() const {
    return width >= 0 && height >= 0 && data.size() == rowSamples() * size_t(height) * sampleBytes();
  }
  // Room for every sample of the shape, all zero.
  void allocate() { data.assign(rowSamples() * size_t(height) * sampleBytes(), 0); }
  uint16_t sample(size_t i) const {
    if (depth != 16) return data[i];
    uint16_t v;
    std::memcpy(&v, data.data() + 2 * i, 2);
    return v;
  }
  void setSample(size_t i, uint16_t v) {
    if (depth != 16)
      data[i] = uint8_t(v);
    else
      std::memcpy(data.data() + 2 * i, &v, 2);
  }
  size_t indexOf(int32_t x, int32_t y, int c) const {
    return (size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c);
  }
  uint16_t at(int32_t x, int32_t y, int c) const { return sample(indexOf(x, y, c)); }
  void set(int32_t x, int32_t y, int c, uint16_t v) { setSample(indexOf(x, y, c), v); }
};

// Largest side accepted when reading (the host's 16-bit rectangles).
constexpr int32_t kMaxSide = 32767;
// Largest file read into memory.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

// Format from the file name's extension (.png, .jpg, .jpeg, any case); throws ImageError.
FileFormat formatOfPath(const std::string& path);

// Asked again and again while an image is decoded (a few milliseconds of
// work apart at most): true ends the read with ReadCancelled. Must not throw.
using ReadCancelCheck = std::function<bool()>;

// A picture as its header gives it, before its pixels are decoded.
struct ImageShape {
  int32_t width = 0, height = 0;
  int channels = 3, depth = 8;  // of the samples the read gives
  // The least memory the decode holds at once: the decoded samples, an
  // interlaced PNG's passes, and a JPEG's file and (of a multi-scan one)
  // its coefficients, which libjpeg keeps for the whole picture.
  uint64_t decodeBytes = 0;
  // Of decodeBytes, what is held already when the shape is known (a JPEG's
  // file): it is mapped, and not to be counted again beside what is mapped.
  uint64_t heldBytes = 0;
};
// Called once a picture's header is read, before its pixels are decoded;
// it may end the read by throwing ImageError. Before that, while a JPEG's
// file is read into memory, it is called with a shape of no pixels (0 x 0)
// whose decodeBytes are the file's bytes held so far.
using ReadShapeCheck = std::function<void(const ImageShape&)>;

// The name the messages give INPUT: "-" (standard input) is "standard input".
std::string inputName(const std::string& path);

// Throws ImageError with a message that names the file and what is wrong.
// Memory grows with the image data the file really holds: a header that
// claims more pixels than the file can carry is refused before anything is
// allocated, and rows are stored as they are decoded. Time is bounded by
// what a sound file of the size needs: a JPEG's scans that code a part of
// the image again or go past jpeg_read_guard.h's limits, and a PNG's
// compressed data going on more than kMaxPngDataAfterRows bytes after its
// last row, are refused before they are decoded.
// A path of "-" reads standard input.
FileImage readImage(const std::string& path, const ReadCancelCheck& cancelled = {},
                    const ReadShapeCheck& beforePixels = {});
FileImage decodeImage(const std::vector<uint8_t>& bytes, const std::string& name,
                      const ReadCancelCheck& cancelled = {}, const ReadShapeCheck& beforePixels = {});

// A PNG's compressed data read after its last row, beyond which it is
// refused: a sound file's stream ends within a few bytes (libpng reads in
// pieces of 8 KB), and the inflater is never fed more than a small fixed
// amount of what follows.
constexpr size_t kMaxPngDataAfterRows = size_t(16) << 10;

// Writes in the given format (JPEG at quality 95; 16-bit samples are reduced
// to 8 bits and alpha is dropped for JPEG). The target appears complete or
// not at all. Throws ImageError, or std::bad_alloc when memory runs out
// while the image is encoded. An ICC profile that a PNG cannot carry (a
// damaged one kept from a JPEG) is left out of the PNG: droppedProfile, when
// given, then says why, and is emptied otherwise. JPEG keeps it as it came.
// A PNG's image data is deflated on one thread per core.
void writeImage(const std::string& path, const FileImage& image, FileFormat format,
                std::string* droppedProfile = nullptr);
// What of the image's metadata `format` cannot hold (an EXIF or XMP larger
// than a JPEG segment, a resolution beyond JFIF's fields), taken out of it:
// a note for each, to tell the user before the image is encoded. The
// encoder leaves such parts out either way.
std::vector<std::string> leaveOutMetadataTheFormatCannotHold(FileImage& image, FileFormat format);

// Asked again and again while an image is encoded (between a PNG's strips,
// from any of the threads that deflate them, and between a JPEG's rows; a
// few milliseconds of work apart at most): true ends the encode with
// EncodeCancelled. Must not throw.
using EncodeCancelCheck = std::function<bool()>;

// The file's bytes; a PNG's image data is deflated on `pngThreads` threads
// (0: one per core), and the file does not depend on their number.
std::vector<uint8_t> encodeImage(const FileImage& image, FileFormat format, std::string* droppedProfile = nullptr,
                                 unsigned pngThreads = 0, const EncodeCancelCheck& cancelled = {});

}  // namespace klhost
