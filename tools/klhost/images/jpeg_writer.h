// klhost's JPEG writer: libjpeg at quality 95, 8-bit RGB, with the
// density, EXIF and XMP (jpeg_metadata.h) and the ICC profile.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/klhost/images/file_image.h"

namespace klhost {

// The file's bytes; 16-bit samples are rounded to 8 bits and alpha is left
// out. Throws ImageError, std::bad_alloc or EncodeCancelled.
std::vector<uint8_t> encodeJpeg(const FileImage& im, const EncodeCancelCheck& cancelled);

}  // namespace klhost
