// A picture as klhost holds it between its file and the host: the samples,
// the profile and the metadata, and the limits and callbacks that every
// reader and writer of a format shares.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/large_blocks.h"
#include "tools/klhost/metadata/image_metadata.h"
#include "tools/klhost/process/image_error.h"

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

// A PNG's compressed data read after its last row, beyond which it is
// refused: a sound file's stream ends within a few bytes (libpng reads in
// pieces of 8 KB), and the inflater is never fed more than a small fixed
// amount of what follows.
constexpr size_t kMaxPngDataAfterRows = size_t(16) << 10;

// Asked again and again while an image is encoded (between a PNG's strips,
// from any of the threads that deflate them, and between a JPEG's rows; a
// few milliseconds of work apart at most): true ends the encode with
// EncodeCancelled. Must not throw.
using EncodeCancelCheck = std::function<bool()>;

}  // namespace klhost
