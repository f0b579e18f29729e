// What opens the input: a file, or standard input for "-", read as its
// format's decoder asks (a PNG as it arrives, a JPEG whole), and bytes in
// memory handed to the decoder their signature names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/klhost/images/image_decoding.h"
#include "tools/klhost/images/image_io.h"
#include "tools/klhost/images/jpeg_reader.h"
#include "tools/klhost/images/png_reader.h"

namespace klhost {

namespace {

FileImage decodeBytes(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                      const ReadShapeCheck& beforePixels) {
  if (isPng(bytes.data, bytes.size)) return decodePng(bytes, name, cancel, beforePixels);
  if (isJpeg(bytes.data, bytes.size)) return decodeJpeg(bytes, name, cancel, beforePixels);
  throw ImageError(name + ": not a PNG or JPEG file");
}

// The file at `path`, or for "-" a stream of its own on standard input
// (closing it leaves standard input open).
FILE* openInput(const std::string& path) {
  if (path != "-") return std::fopen(path.c_str(), "rb");
  const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f && fd >= 0) ::close(fd);
  return f;
}

// A PNG is decoded as it is read, from a pipe too as it arrives, once its
// first chunk's length and type are known (`bytes` holds its signature).
FileImage readPng(FILE* f, const struct stat& st, host::PixelBytes& bytes, const std::string& path,
                  const ReadCancelCheck& cancelled, const ReadShapeCheck& beforePixels) {
  bytes.resize(kPngFirstChunkHead);
  bytes.resize(8 + std::fread(bytes.data() + 8, 1, kPngFirstChunkHead - 8, f));
  if (S_ISREG(st.st_mode)) {
    const size_t size = std::max(size_t(st.st_size), bytes.size());  // a file that grew since
    return decodePng(FileBytes{bytes.data(), size, f, bytes.size()}, path, cancelled, beforePixels);
  }
  return decodePng(FileBytes{bytes.data(), size_t(kMaxFileBytes), f, bytes.size(), false}, path, cancelled,
                   beforePixels);
}

// The rest of a file after its first bytes (`bytes`): a file in one go into
// a buffer of its size, a pipe in pieces, up to kMaxFileBytes. The bytes to
// be held are put to `beforePixels` as they grow (as a shape of no pixels
// yet), so a file beyond what the machine allows is not read whole first.
void readTheRest(FILE* f, const struct stat& st, host::PixelBytes& bytes, const std::string& path,
                 const ReadShapeCheck& beforePixels) {
  const auto check = [&](uint64_t held) {
    if (beforePixels) beforePixels(ImageShape{0, 0, 3, 8, held});
  };
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > bytes.size()) {
    check(uint64_t(st.st_size));
    const size_t have = bytes.size();
    bytes.resize(size_t(st.st_size));
    bytes.resize(have + std::fread(bytes.data() + have, 1, bytes.size() - have, f));
  }
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (bytes.size() + n > kMaxFileBytes) throw ImageError(path + ": the file is larger than 2 GiB");
    check(bytes.size() + n);
    bytes.insert(bytes.end(), buf, buf + n);
  }
  if (std::ferror(f)) throw ImageError(path + ": cannot read: " + std::strerror(errno));
}

}  // namespace

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }

FileImage decodeImage(const std::vector<uint8_t>& bytes, const std::string& name, const ReadCancelCheck& cancelled,
                      const ReadShapeCheck& beforePixels) {
  return decodeBytes(FileBytes{bytes.data(), bytes.size()}, name, cancelled, beforePixels);
}

FileImage readImage(const std::string& file, const ReadCancelCheck& cancelled, const ReadShapeCheck& beforePixels) {
  const std::string path = inputName(file);  // as the messages name it
  // The decoder asks for a few kilobytes at a time: read ahead in larger
  // pieces (glibc takes a size without a buffer as its own 4 KB). The buffer
  // outlives the stream.
  constexpr size_t kReadAhead = size_t(1) << 16;
  std::unique_ptr<char[]> readAhead(new char[kReadAhead]);
  std::unique_ptr<FILE, int (*)(FILE*)> f(openInput(file), &std::fclose);
  if (!f) throw ImageError(path + ": cannot open: " + std::strerror(errno));
  std::setvbuf(f.get(), readAhead.get(), _IOFBF, kReadAhead);
  struct stat st {};
  if (fstat(fileno(f.get()), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw ImageError(path + ": is a folder");
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxFileBytes)
      throw ImageError(path + ": the file is larger than 2 GiB");
  }
  // The signature first: anything else is refused after its first bytes.
  host::PixelBytes bytes(8);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
  if (!isPng(bytes.data(), bytes.size()) && !isJpeg(bytes.data(), bytes.size())) {
    if (std::ferror(f.get())) throw ImageError(path + ": cannot read: " + std::strerror(errno));
    if (bytes.empty() && file == "-") throw ImageError("standard input is empty");
    throw ImageError(path + ": not a PNG or JPEG file");
  }
  if (isPng(bytes.data(), bytes.size())) return readPng(f.get(), st, bytes, path, cancelled, beforePixels);
  readTheRest(f.get(), st, bytes, path, beforePixels);
  return decodeBytes(FileBytes{bytes.data(), bytes.size()}, path, cancelled, beforePixels);
}

}  // namespace klhost
