// klhost's JPEG reader: libjpeg decodes the file row by row into 8-bit RGB,
// under the scan guard's limits (jpeg_read_guard.h) and the warnings' rule
// (jpeg_warnings.h), with its metadata (jpeg_metadata.h), made upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/klhost/images/file_image.h"
#include "tools/klhost/images/image_decoding.h"

namespace klhost {

// Whether the bytes start as a JPEG does (SOI and a marker).
bool isJpeg(const uint8_t* bytes, size_t size);

// The whole file in memory. Throws ImageError, or ReadCancelled.
FileImage decodeJpeg(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                     const ReadShapeCheck& beforePixels);

}  // namespace klhost
