// Image files for klhost: PNG (8 or 16 bits a channel) and JPEG, read with
// libpng and libjpeg into RGB or RGBA samples in the file's own range, and
// written back atomically (a temporary file beside the target, then rename).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/klhost/images/file_image.h"

namespace klhost {

// Format from the file name's extension (.png, .jpg, .jpeg, any case); throws ImageError.
FileFormat formatOfPath(const std::string& path);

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

// The file's bytes; a PNG's image data is deflated on `pngThreads` threads
// (0: one per core), and the file does not depend on their number.
std::vector<uint8_t> encodeImage(const FileImage& image, FileFormat format, std::string* droppedProfile = nullptr,
                                 unsigned pngThreads = 0, const EncodeCancelCheck& cancelled = {});

}  // namespace klhost
