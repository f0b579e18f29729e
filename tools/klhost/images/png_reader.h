// klhost's PNG reader: libpng decodes the file row by row into RGB or RGBA
// samples at 8 or 16 bits, with its metadata (png_metadata.h), made upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/klhost/images/file_image.h"
#include "tools/klhost/images/image_decoding.h"

namespace klhost {

// The PNG signature's eight bytes, and the first chunk's length and type
// after them: what the input reads before it hands the file over.
bool isPng(const uint8_t* bytes, size_t size);
constexpr size_t kPngFirstChunkHead = 16;

// Throws ImageError, or ReadCancelled (image_io.h's readImage says the bounds).
FileImage decodePng(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                    const ReadShapeCheck& beforePixels);

}  // namespace klhost
