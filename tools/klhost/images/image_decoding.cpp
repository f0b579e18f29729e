/*
 * Checks a decoded picture's shape against the caps, makes it upright, and grows its samples row
 * by row so memory follows the rows actually decoded.
 */
#include "tools/klhost/images/image_decoding.h"

#include <algorithm>

#include "tools/klhost/images/orientation.h"

namespace klhost {

void checkShape(uint64_t w, uint64_t h, int channels, const std::string& name) {
  if (w < 1 || h < 1) throw ImageError(name + ": the image is empty");
  if (w > uint64_t(kMaxSide) || h > uint64_t(kMaxSide))
    throw ImageError(name + ": the image is " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels; sides of up to 32767 pixels are supported");
  // Each side is at most 32767 by this point, so the product cannot overflow 64 bits.
  if (w * h * uint64_t(channels) > kMaxSamples) throw ImageError(name + ": the image is too large to hold");
}

void finishDecodedImage(FileImage& im, const std::string& name) {
  checkShape(uint64_t(im.width), uint64_t(im.height), im.channels, name);
  makeUpright(im, im.metadata.storedOrientation);
}

void appendRow(host::PixelBytes& samples, const uint8_t* row, size_t rowBytes, size_t totalBytes, size_t fileBytes) {
  const size_t old = samples.size();
  if (old + rowBytes > samples.capacity()) {
    const size_t first = std::max(rowBytes, fileBytes * 16);
    // The first row reserves 16 times the file's bytes, but at least the row and at most the whole
    // image. Later rows double the capacity: a 100 KB file first reserves 1.6 MB.
    samples.reserve(std::min(totalBytes, std::max(old + rowBytes, old == 0 ? first : 2 * samples.capacity())));
  }
  samples.insert(samples.end(), row, row + rowBytes);
}

}  // namespace klhost
