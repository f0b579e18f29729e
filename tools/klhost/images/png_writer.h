// klhost's PNG writer: the header chunks and metadata through libpng, the
// image data deflated in strips on every core (png_deflate.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/klhost/images/file_image.h"

namespace klhost {

// The file's bytes (image_io.h's encodeImage says the rest).
std::vector<uint8_t> encodePng(const FileImage& im, std::string* droppedProfile, unsigned threads,
                               const EncodeCancelCheck& cancelled);

}  // namespace klhost
