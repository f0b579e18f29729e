// The formats' writers behind one entry, and the output's format by its
// name. The readers and what opens the input are in image_input.cpp.
#include "tools/klhost/images/image_io.h"

#include <cctype>

#include "tools/klhost/images/jpeg_writer.h"
#include "tools/klhost/images/png_writer.h"
#include "tools/klhost/metadata/jpeg_metadata.h"
#include "tools/klhost/process/pending_file.h"

namespace klhost {

FileFormat formatOfPath(const std::string& path) {
  std::string p = path;
  for (char& c : p) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Needs at least one character before the extension, so a bare ".png" is refused.
  auto ends = [&](const std::string& s) { return p.size() > s.size() && p.compare(p.size() - s.size(), s.size(), s) == 0; };
  if (ends(".png")) return FileFormat::Png;
  if (ends(".jpg") || ends(".jpeg")) return FileFormat::Jpeg;
  throw ImageError(path + ": the file name must end in .png, .jpg or .jpeg");
}

std::vector<uint8_t> encodeImage(const FileImage& image, FileFormat format, std::string* droppedProfile,
                                 unsigned pngThreads, const EncodeCancelCheck& cancelled) {
  // Emptied first because only the PNG encoder is given the pointer, so a JPEG leaves it empty.
  if (droppedProfile) droppedProfile->clear();
  // A buffer whose size differs from width × height × channels × bytes per sample is refused
  // before either encoder indexes into it.
  if (!image.samplesFitShape()) throw ImageError("image samples do not match its size");
  return format == FileFormat::Png ? encodePng(image, droppedProfile, pngThreads, cancelled)
                                   : encodeJpeg(image, cancelled);
}

std::vector<std::string> leaveOutMetadataTheFormatCannotHold(FileImage& image, FileFormat format) {
  // Only JPEG has limits here; for PNG the metadata stays untouched and no notes come back.
  return format == FileFormat::Jpeg ? dropWhatJpegCannotHold(image.metadata) : std::vector<std::string>{};
}

void writeImage(const std::string& path, const FileImage& image, FileFormat format, std::string* droppedProfile) {
  // The whole file is encoded in memory first, with PNG data deflated on one thread per core, and
  // then handed complete to writeFileAtomically.
  writeFileAtomically(path, encodeImage(image, format, droppedProfile));
}

}  // namespace klhost
