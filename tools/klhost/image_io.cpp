#include "tools/klhost/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "tools/klhost/jpeg_read_guard.h"
#include "tools/klhost/jpeg_scan_data.h"
#include "tools/klhost/jpeg_metadata.h"
#include "tools/klhost/jpeg_warnings.h"
#include "tools/klhost/orientation.h"
#include "tools/klhost/pending_file.h"
#include "tools/klhost/png_deflate.h"
#include "tools/klhost/png_metadata.h"

namespace klhost {

namespace {

// Decoded sizes are capped so a hostile header cannot ask for more memory
// than the machine has: sides up to 32767 and at most 4 Gi samples.
constexpr uint64_t kMaxSamples = uint64_t(1) << 32;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void checkShape(uint64_t w, uint64_t h, int channels, const std::string& name) {
  if (w < 1 || h < 1) throw ImageError(name + ": the image is empty");
  if (w > uint64_t(kMaxSide) || h > uint64_t(kMaxSide))
    throw ImageError(name + ": the image is " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels; sides of up to 32767 pixels are supported");
  if (w * h * uint64_t(channels) > kMaxSamples) throw ImageError(name + ": the image is too large to hold");
}

// Deflate data of n bytes cannot stand for more than this many bytes: its
// longest match (258 bytes) costs at least two bits, about 1032:1.
uint64_t maxInflatedBytes(size_t n) { return uint64_t(n) * 1032 + 65536; }

// Appends one decoded row (8-bit samples, or 16-bit ones in the machine's
// order) to the image's samples. The first reservation is what a file of
// `fileBytes` bytes plausibly holds (deflate and JPEG rarely pack photos
// tighter than 16:1); beyond it capacity doubles as rows arrive but never
// passes the whole image, so memory grows with the data actually decoded.
void appendRow(host::PixelBytes& samples, const uint8_t* row, size_t rowBytes, size_t totalBytes, size_t fileBytes) {
  const size_t old = samples.size();
  if (old + rowBytes > samples.capacity()) {
    const size_t first = std::max(rowBytes, fileBytes * 16);
    samples.reserve(std::min(totalBytes, std::max(old + rowBytes, old == 0 ? first : 2 * samples.capacity())));
  }
  samples.insert(samples.end(), row, row + rowBytes);
}

// A file's contents: in memory, or (a PNG file) read from the open file as
// the decoder asks for them, so no copy of the whole file is held. The
// first `held` bytes are in memory either way.
struct FileBytes {
  const uint8_t* data;
  size_t size;  // in memory, or the file's size (a pipe's: the most read)
  FILE* file = nullptr;
  size_t held = 0;
  bool sizeKnown = true;
  // What the file plausibly holds, for a first reservation (a pipe: nothing known).
  size_t plausibleBytes() const { return sizeKnown ? size : 0; }
};

// ---- PNG -------------------------------------------------------------------------------

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The first chunk's length and type, which the format fixes, and where they end.
const uint8_t kPngHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
constexpr size_t kPngFirstChunkHead = 16;
constexpr png_uint_32 kPngImageDataChunk = 0x49444154;  // "IDAT"

// libpng reports errors by longjmp: everything that lives across setjmp is
// reached through this heap record, so no automatic object changes between
// setjmp and the jump.
struct PngContext {
  const uint8_t* input = nullptr;
  FILE* inputFile = nullptr;
  size_t inputSize = 0;
  size_t inputHeld = 0;  // bytes at `input`; the rest comes from inputFile
  bool inputSizeKnown = true;
  size_t pos = 0;
  std::vector<uint8_t>* output = nullptr;
  char message[256] = "";
  std::vector<uint8_t> pixels;
  host::PixelBytes passes[7];  // an interlaced image's passes, each a small image of its own
  FileImage image;
  bool outOfMemory = false;
  const ReadCancelCheck* cancel = nullptr;  // asked at every read; null: never
  bool cancelled = false;
  // Set when the rows are about to be read, with what tells when the last
  // one is done: the height, or for an interlaced image the end of the passes.
  bool readingRows = false;
  bool interlaced = false;
  png_uint_32 height = 0;
  size_t dataAfterRows = 0;  // compressed image data read after the last row
  PngMetadataReader metadata;
};

// Whether libpng has had every row: then only the end of the image data
// remains (a few bytes of it), and the chunks after it.
bool pngRowsDone(png_structp png, const PngContext& ctx) {
  if (!ctx.readingRows) return false;
  return ctx.interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= ctx.height;
}

// Every read from the file goes through here: a cancel is seen within a
// read of at most libpng's 8 KB piece, and the image data after the last
// row is counted as it is read, before it reaches the inflater.
void checkPngRead(png_structp png, PngContext& ctx, png_size_t n) {
  if (ctx.cancel && (*ctx.cancel)()) {
    ctx.cancelled = true;
    png_error(png, "cancelled");
  }
  const bool imageData = png_get_io_chunk_type(png) == kPngImageDataChunk &&
                         (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_DATA;
  if (!imageData || !pngRowsDone(png, ctx)) return;
  ctx.dataAfterRows += n;
  if (ctx.dataAfterRows > kMaxPngDataAfterRows) png_error(png, "its compressed image data goes on after the last row");
}

void pngError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "unknown libpng error");
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngReadMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  checkPngRead(png, *ctx, n);
  if (n > ctx->inputSize - ctx->pos)
    png_error(png, ctx->inputSizeKnown ? "the file ends too early (truncated)" : "the file is larger than 2 GiB");
  const size_t fromMemory = ctx->pos < ctx->inputHeld ? std::min(n, ctx->inputHeld - ctx->pos) : 0;
  if (fromMemory) std::memcpy(out, ctx->input + ctx->pos, fromMemory);
  if (n > fromMemory && std::fread(out + fromMemory, 1, n - fromMemory, ctx->inputFile) != n - fromMemory)
    png_error(png, std::ferror(ctx->inputFile) ? "cannot read the file" : "the file ends too early (truncated)");
  ctx->pos += n;
}

void pngWriteMemory(png_structp png, png_bytep data, png_size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  ctx->output->insert(ctx->output->end(), data, data + n);
}

void pngFlush(png_structp) {}

// The shape of an Adam7 pass; libpng skips a pass without columns.
png_uint_32 passColumns(png_uint_32 w, int pass) { return PNG_PASS_COLS(w, pass); }
png_uint_32 passRows(png_uint_32 w, png_uint_32 h, int pass) {
  return passColumns(w, pass) == 0 ? 0 : PNG_PASS_ROWS(h, pass);
}

// An interlaced image's passes, read without libpng's interlace handling:
// each pass is a small image of its own whose rows are stored as they are
// decoded, so memory follows the data the file really holds rather than
// the whole image its header claims. `pixelBytes`: bytes of a decoded pixel.
void readPngPasses(png_structp png, PngContext& ctx, png_uint_32 w, png_uint_32 h, size_t pixelBytes,
                   size_t fileBytes) {
  for (int pass = 0; pass < 7; ++pass) {
    const size_t passRowBytes = size_t(passColumns(w, pass)) * pixelBytes;
    const png_uint_32 rows = passRows(w, h, pass);
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(png, ctx.pixels.data(), nullptr);
      appendRow(ctx.passes[pass], ctx.pixels.data(), passRowBytes, passRowBytes * rows, fileBytes);
    }
  }
}

// Puts every pass's pixels where Adam7 places them, row by row into the image.
void weavePngPasses(PngContext& ctx, png_uint_32 w, png_uint_32 h, size_t pixelBytes, size_t fileBytes) {
  const size_t rowBytes = size_t(w) * pixelBytes;
  uint8_t* row = ctx.pixels.data();
  for (png_uint_32 y = 0; y < h; ++y) {
    for (int pass = 0; pass < 7; ++pass) {
      if (passRows(w, h, pass) == 0 || !PNG_ROW_IN_INTERLACE_PASS(y, pass)) continue;
      const png_uint_32 columns = passColumns(w, pass);
      const uint8_t* from = ctx.passes[pass].data() +
                            size_t((y - PNG_PASS_START_ROW(pass)) >> PNG_PASS_ROW_SHIFT(pass)) * columns * pixelBytes;
      for (png_uint_32 i = 0; i < columns; ++i)
        std::memcpy(row + size_t(PNG_COL_FROM_PASS_COL(i, pass)) * pixelBytes, from + size_t(i) * pixelBytes,
                    pixelBytes);
    }
    appendRow(ctx.image.data, row, rowBytes, rowBytes * h, fileBytes);
  }
  for (host::PixelBytes& pass : ctx.passes) host::PixelBytes().swap(pass);
}

// Asks `check`, when given, about the picture before its pixels are
// decoded; `destroy` frees the decoder's state should it end the read.
template <class Destroy>
void checkBeforePixels(const ReadShapeCheck& check, const ImageShape& shape, Destroy destroy) {
  if (!check) return;
  try {
    check(shape);
  } catch (...) {
    destroy();
    throw;
  }
}

FileImage decodePng(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                    const ReadShapeCheck& beforePixels) {
  std::unique_ptr<PngContext> ctx(new PngContext);
  if (cancel) ctx->cancel = &cancel;
  ctx->input = bytes.data;
  ctx->inputFile = bytes.file;
  ctx->inputSize = bytes.size;
  ctx->inputHeld = bytes.file ? bytes.held : bytes.size;
  ctx->inputSizeKnown = bytes.sizeKnown;
  // A stream that does not start with the header chunk is refused before
  // more of it is read.
  if (ctx->inputHeld >= kPngFirstChunkHead && std::memcmp(bytes.data + 8, kPngHeaderChunk, 8) != 0)
    throw ImageError(name + ": damaged PNG file: it does not start with its header chunk (IHDR)");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx.get(), &pngError, &pngWarning);
  if (!png) throw ImageError(name + ": out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ImageError(name + ": out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (ctx->cancelled) throw ReadCancelled(name + ": reading cancelled");
    if (ctx->outOfMemory) throw ImageError(name + ": not enough memory to read the image");
    throw ImageError(name + ": damaged PNG file: " + ctx->message);
  }
  png_set_read_fn(png, ctx.get(), &pngReadMemory);
  // libpng reads these chunks whole, into memory of the length they claim,
  // before it reads their bytes. klhost uses none of them: they are skipped
  // unread, so a claim beyond the file ends as a truncated file, not as an
  // allocation. (An ICC profile is read in pieces, within libpng's limit.)
  static const png_byte kUnreadChunks[] = "tEXt\0zTXt\0sPLT\0pCAL\0sCAL";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnreadChunks, int(sizeof kUnreadChunks / 5));
  ctx->metadata.watch(png);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (w > png_uint_32(kMaxSide) || h > png_uint_32(kMaxSide)) {
    png_destroy_read_struct(&png, &info, nullptr);
    checkShape(w, h, 3, name);
  }
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // Every pixel the header claims is in the compressed data, which deflate
  // expands at most about 1032 times: a header that claims more than the
  // file can hold is refused before anything is allocated.
  const uint64_t claimedBytes = uint64_t(w) * h * uint64_t(png_get_channels(png, info)) * uint64_t(bitDepth) / 8;
  if (claimedBytes > maxInflatedBytes(bytes.size)) {
    std::snprintf(ctx->message, sizeof ctx->message, "%u x %u pixels claimed, but the file is too short for them",
                  unsigned(w), unsigned(h));
    png_longjmp(png, 1);
  }
  // Palette and grey images become RGB, as the host's RGB mode holds them.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (bitDepth == 16) png_set_swap(png);  // samples in the machine's order
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  png_read_update_info(png, info);
  FileImage& im = ctx->image;
  im.channels = png_get_channels(png, info);
  im.depth = png_get_bit_depth(png, info);
  if ((im.channels != 3 && im.channels != 4) || (im.depth != 8 && im.depth != 16))
    png_error(png, "unsupported colour layout");
  if (w < 1 || h < 1 || uint64_t(w) * h * uint64_t(im.channels) > kMaxSamples) png_error(png, "image too large to hold");
  im.width = int32_t(w);
  im.height = int32_t(h);
  png_charp iccName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &iccName, &compression, &profile, &profileLength) && profile) {
    im.iccProfile.assign(profile, profile + profileLength);
    im.iccName = iccName ? iccName : "ICC profile";
  }
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t total = rowBytes * h;
  // An interlaced image's passes are woven into a second copy of it.
  checkBeforePixels(beforePixels, {im.width, im.height, im.channels, im.depth, uint64_t(total) * (interlaced ? 2 : 1)},
                    [&] { png_destroy_read_struct(&png, &info, nullptr); });
  ctx->interlaced = interlaced;
  ctx->height = h;
  ctx->readingRows = true;
  try {
    // Row by row: memory follows the rows the file really holds.
    ctx->pixels.resize(rowBytes);
    if (!interlaced) {
      for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, ctx->pixels.data(), nullptr);
        appendRow(im.data, ctx->pixels.data(), rowBytes, total, bytes.plausibleBytes());
      }
    } else {
      readPngPasses(png, *ctx, w, h, rowBytes / w, bytes.plausibleBytes());
      weavePngPasses(*ctx, w, h, rowBytes / w, bytes.plausibleBytes());
    }
  } catch (const std::bad_alloc&) {
    ctx->outOfMemory = true;
  }
  if (ctx->outOfMemory) png_longjmp(png, 1);
  png_read_end(png, nullptr);
  try {
    im.metadata = ctx->metadata.finish(png, info);
  } catch (const std::bad_alloc&) {
    ctx->outOfMemory = true;
  }
  if (ctx->outOfMemory) png_longjmp(png, 1);
  png_destroy_read_struct(&png, &info, nullptr);
  im.format = FileFormat::Png;
  checkShape(w, h, im.channels, name);
  makeUpright(im, im.metadata.storedOrientation);
  return std::move(ctx->image);
}

void pngProbeError(png_structp png, png_const_charp msg) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = msg ? msg : "refused by libpng";
  png_longjmp(png, 1);
}

// Whether libpng takes the image's ICC profile for a PNG of its layout; a
// profile read from a JPEG is kept as it came and may be damaged. Asked on a
// throwaway write struct with the same settings as the real one, so that a
// refusal cannot stop the real write.
bool pngAcceptsProfile(const FileImage& im, std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, &pngProbeError, &pngWarning);
  if (!png) return why = "out of memory", false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return why = "out of memory", false;
  }
  bool accepted = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), im.depth,
                 im.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_iCCP(png, info, im.iccName.empty() ? "ICC profile" : im.iccName.c_str(), 0, im.iccProfile.data(),
                 png_uint_32(im.iccProfile.size()));
    accepted = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
    if (!accepted) why = "refused by libpng";
  }
  png_destroy_write_struct(&png, &info);
  return accepted;
}

std::vector<uint8_t> encodePng(const FileImage& im, std::string* droppedProfile, unsigned threads,
                               const EncodeCancelCheck& cancelled) {
  std::string why;
  const bool withProfile = !im.iccProfile.empty() && pngAcceptsProfile(im, why);
  if (!im.iccProfile.empty() && !withProfile && droppedProfile) *droppedProfile = why;
  std::unique_ptr<PngContext> ctx(new PngContext);
  std::unique_ptr<std::vector<uint8_t>> out(new std::vector<uint8_t>);
  ctx->output = out.get();
  const size_t bps = im.depth == 16 ? 2 : 1;
  const size_t rowSamples = size_t(im.width) * size_t(im.channels);
  const size_t rowBytes = rowSamples * bps;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, ctx.get(), &pngError, &pngWarning);
  if (!png) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ImageError(std::string("cannot encode the PNG file: ") + ctx->message);
  }
  png_set_write_fn(png, ctx.get(), &pngWriteMemory, &pngFlush);
  png_set_IHDR(png, info, png_uint_32(im.width), png_uint_32(im.height), im.depth,
               im.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (withProfile)
    png_set_iCCP(png, info, im.iccName.empty() ? "ICC profile" : im.iccName.c_str(), 0, im.iccProfile.data(),
                 png_uint_32(im.iccProfile.size()));
  setPngMetadata(png, info, im.metadata);
  // libpng writes the signature and the header chunks; with no rows given it
  // writes no image data, which follows from appendPngImageData: the Up
  // filter on every row and zlib's fastest level (a photo or a painting
  // about a tenth larger than level 3 with libpng's filter search, in a
  // third of the time), deflated in strips on every core.
  png_write_info(png, info);
  png_destroy_write_struct(&png, &info);
  // 8-bit rows are deflated where they lie; 16-bit ones become big-endian.
  appendPngImageData(
      *out, rowBytes, uint32_t(im.height),
      [&im, rowSamples, rowBytes](uint32_t y, uint8_t* scratch) -> const uint8_t* {
        const uint8_t* row = im.data.data() + size_t(y) * rowBytes;
        if (im.depth == 8) return row;
        for (size_t i = 0; i < rowSamples; ++i) {
          uint16_t v;
          std::memcpy(&v, row + 2 * i, 2);
          scratch[2 * i] = uint8_t(v >> 8), scratch[2 * i + 1] = uint8_t(v);
        }
        return scratch;
      },
      threads, cancelled);
  return std::move(*out);
}

// ---- JPEG --------------------------------------------------------------------------------

std::string jpegRefusal(const std::string& name, const JpegScanLedger& ledger) {
  return name + (ledger.refusedAsDamaged() ? ": damaged JPEG file: " : ": JPEG file beyond klhost's limits: ") +
         ledger.refusal();
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // A decode's file and its scans, to place the bytes libjpeg skips.
  const uint8_t* file = nullptr;
  size_t fileSize = 0;
  const JpegScans* scans = nullptr;
  bool pastTheEnd = false;             // the file's end was met
  const char* notWhole = nullptr;      // then: the refusal should the picture not be whole
  const char* wholeNote = nullptr;     // and the note should it be
};

void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Where a decode stands when libjpeg warns. Bytes it skipped to find a
// marker lie just before the place its source has reached.
JpegWarningPlace jpegWarningPlace(j_decompress_ptr cinfo, const JpegError& err) {
  JpegWarningPlace place;
  place.scansBegun = cinfo->input_scan_number > 0;
  place.pastTheEnd = err.pastTheEnd;
  if (cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA && err.scans) {
    const uint8_t* at = cinfo->src->next_input_byte;
    const bool inFile = at >= err.file && at <= err.file + err.fileSize;
    place.inScanData = !inFile || jpegMarkerInScanData(err.file, err.fileSize, *err.scans, size_t(at - err.file));
  }
  return place;
}

// A warning ends the read where jpeg_warnings.h says so, with its words.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // a trace message
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  JpegWarningPlace place;
  place.scansBegun = true;
  if (cinfo->is_decompressor) place = jpegWarningPlace(reinterpret_cast<j_decompress_ptr>(cinfo), *err);
  const JpegWarningAnswer answer = jpegWarningAnswer(cinfo->err->msg_code, place, err->message);
  if (answer.action == JpegWarningAction::GoOn) return;
  if (answer.action == JpegWarningAction::GoOnIfWhole) {
    err->pastTheEnd = true;
    err->notWhole = answer.refusal;
    err->wholeNote = answer.note;
    return;
  }
  const char* refusal = answer.refusal;
  // The refusal may be a part of the message itself.
  const size_t length = std::min(std::strlen(refusal), sizeof err->message - 1);
  std::memmove(err->message, refusal, length);
  err->message[length] = '\0';
  longjmp(err->jump, 1);
}

struct JpegDecode {
  jpeg_decompress_struct cinfo;
  JpegError err;
  JpegScans scans;
  JpegReadGuard guard;
  FileImage image;
  std::vector<uint8_t> row;
  bool outOfMemory = false;
};

// Huffman coding spends at least one bit on every 8 x 8 block of every
// component: a header that claims more blocks than the file's scans have
// bits is refused. Only the scans' data counts: comments and application
// segments carry no blocks, however long. Arithmetic coding can spend less,
// and its data may end long before the last row (the decoder reads zeros
// from there on, as a sound file's flat end needs), so a header that
// outgrew its data cannot be told from a sound file: it is held to the same
// bound. The scans' headers are held to jpeg_read_guard.h's rules. Throws
// ImageError, with `cinfo` destroyed.
void refuseCostlyJpeg(jpeg_decompress_struct& cinfo, const JpegScans& scans, const std::string& name) {
  uint64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    blocks += uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
  std::string refusal;
  JpegScanLedger ledger;
  if (blocks / 8 > scans.entropyCodedBytes)
    refusal = name + ": damaged JPEG file: " + std::to_string(cinfo.image_width) + " x " +
              std::to_string(cinfo.image_height) + " pixels claimed, but the file's image data is too short for them";
  else if (!jpegScansAcceptable(cinfo, scans, ledger))
    refusal = jpegRefusal(name, ledger);
  if (refusal.empty()) return;
  jpeg_destroy_decompress(&cinfo);
  throw ImageError(refusal);
}

// The kinds of JPEG libjpeg does not decode here, refused as such before
// it reads the frame (it would call them an unsupported process or
// precision, as it calls damage).
void refuseUnsupportedJpeg(JpegFrameKind kind, const std::string& name) {
  const char* what = kind == JpegFrameKind::Hierarchical ? "hierarchical"
                     : kind == JpegFrameKind::Lossless   ? "lossless"
                     : kind == JpegFrameKind::TwelveBit  ? "12-bit"
                                                         : nullptr;
  if (what) throw ImageError(name + ": " + what + " JPEG images are not supported (convert it to PNG first)");
}

// What a decode holds at once before its rows come out: the file, and a
// multi-scan file's coefficients for every block of every component (in
// whole MCUs, as libjpeg allocates them), as 16-bit numbers.
uint64_t jpegDecodeBytes(j_decompress_ptr cinfo, size_t fileBytes) {
  uint64_t bytes = fileBytes + uint64_t(cinfo->image_width) * cinfo->image_height * 3;
  if (!jpeg_has_multiple_scans(cinfo)) return bytes;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& k = cinfo->comp_info[c];
    const uint64_t h = uint64_t(std::max(k.h_samp_factor, 1)), v = uint64_t(std::max(k.v_samp_factor, 1));
    bytes += (k.width_in_blocks + h - 1) / h * h * ((k.height_in_blocks + v - 1) / v * v) * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

FileImage decodeJpeg(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                     const ReadShapeCheck& beforePixels) {
  std::unique_ptr<JpegDecode> d(new JpegDecode);
  // One header past the limit is enough to refuse.
  d->scans = jpegScansOf(bytes.data, bytes.size, size_t(kMaxJpegScans) + 1);
  refuseUnsupportedJpeg(d->scans.frame, name);
  d->err.file = bytes.data;
  d->err.fileSize = bytes.size;
  d->err.scans = &d->scans;
  d->cinfo.err = jpeg_std_error(&d->err.mgr);
  d->err.mgr.error_exit = &jpegErrorExit;
  d->err.mgr.emit_message = &jpegEmitMessage;
  if (setjmp(d->err.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    if (d->guard.cancelled()) throw ReadCancelled(name + ": reading cancelled");
    if (!d->guard.ledger().refusal().empty()) throw ImageError(jpegRefusal(name, d->guard.ledger()));
    if (d->outOfMemory || d->err.mgr.msg_code == JERR_OUT_OF_MEMORY)
      throw ImageError(name + ": not enough memory to read the image");
    if (d->err.mgr.msg_code == JERR_NO_BACKING_STORE)
      throw ImageError(name + ": damaged JPEG file: the image needs more memory than its file can stand for");
    if (d->err.pastTheEnd) throw ImageError(name + ": damaged JPEG file: " + jpegCutShortRefusal());
    throw ImageError(name + ": damaged JPEG file: " + d->err.message);
  }
  jpeg_create_decompress(&d->cinfo);
  d->guard.watch(d->cinfo, &cancel);
  // The library's own buffers stay within what the file can stand for; a
  // request beyond it ends the read instead of allocating.
  d->cinfo.mem->max_memory_to_use =
      long(std::min<uint64_t>(uint64_t(bytes.size) * 16 * 1024 + (uint64_t(64) << 20), uint64_t(LONG_MAX)));
  jpeg_mem_src(&d->cinfo, bytes.data, static_cast<unsigned long>(bytes.size));
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
  saveJpegMetadataMarkers(&d->cinfo);
  jpeg_read_header(&d->cinfo, TRUE);
  if (d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&d->cinfo);
    throw ImageError(name + ": CMYK JPEG images are not supported (convert it to RGB first)");
  }
  if (d->cinfo.image_width > uint32_t(kMaxSide) || d->cinfo.image_height > uint32_t(kMaxSide)) {
    uint32_t w = d->cinfo.image_width, h = d->cinfo.image_height;
    jpeg_destroy_decompress(&d->cinfo);
    checkShape(w, h, 3, name);
  }
  // A file that claims more than its data holds, or costs more than klhost
  // decodes, is refused before anything is allocated.
  refuseCostlyJpeg(d->cinfo, d->scans, name);
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&d->cinfo, &icc, &iccLength) && icc) {
    d->image.iccProfile.assign(icc, icc + iccLength);
    d->image.iccName = "ICC profile";
    free(icc);
  }
  try {
    d->image.metadata = jpegMetadata(&d->cinfo);
  } catch (const std::bad_alloc&) {
    d->outOfMemory = true;
  }
  if (d->outOfMemory) longjmp(d->err.jump, 1);
  d->cinfo.out_color_space = JCS_RGB;  // grey is promoted to RGB
  checkBeforePixels(beforePixels,
                    {int32_t(d->cinfo.image_width), int32_t(d->cinfo.image_height), 3, 8,
                     jpegDecodeBytes(&d->cinfo, bytes.size)},
                    [&] { jpeg_destroy_decompress(&d->cinfo); });
  jpeg_start_decompress(&d->cinfo);
  FileImage& im = d->image;
  im.width = int32_t(d->cinfo.output_width);
  im.height = int32_t(d->cinfo.output_height);
  im.channels = 3;
  im.depth = 8;
  im.format = FileFormat::Jpeg;
  if (d->cinfo.output_components != 3) {
    jpeg_destroy_decompress(&d->cinfo);
    throw ImageError(name + ": unsupported JPEG colour layout");
  }
  const size_t rowSamples = size_t(im.width) * 3;
  const size_t total = rowSamples * size_t(im.height);
  try {
    // Row by row: memory follows the rows the file really holds.
    d->row.resize(rowSamples);
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
      JSAMPROW r = d->row.data();
      jpeg_read_scanlines(&d->cinfo, &r, 1);
      appendRow(im.data, d->row.data(), rowSamples, total, bytes.size);
    }
  } catch (const std::bad_alloc&) {
    d->outOfMemory = true;
  }
  if (d->outOfMemory) longjmp(d->err.jump, 1);
  jpeg_finish_decompress(&d->cinfo);
  // A file whose end came first is read only with its whole picture.
  const bool whole = !d->err.pastTheEnd || jpegPictureWhole(d->cinfo, d->guard.ledger());
  jpeg_destroy_decompress(&d->cinfo);
  if (!whole) throw ImageError(name + ": damaged JPEG file: " + d->err.notWhole);
  if (d->err.pastTheEnd) im.metadata.notes.push_back(d->err.wholeNote);
  checkShape(uint64_t(im.width), uint64_t(im.height), 3, name);
  makeUpright(im, im.metadata.storedOrientation);
  return std::move(d->image);
}

// libjpeg's output into bytes that grow as they fill and are freed however
// the encode ends (libjpeg's own memory destination keeps the address of
// the buffer it grew to where a failed encode cannot free it).
struct JpegBytes {
  jpeg_destination_mgr mgr;
  std::vector<uint8_t> bytes;
  bool outOfMemory = false;

  explicit JpegBytes(j_compress_ptr cinfo) {
    mgr.init_destination = [](j_compress_ptr c) { of(c).grow(c, 0); };
    mgr.empty_output_buffer = [](j_compress_ptr c) -> boolean {
      JpegBytes& self = of(c);
      self.grow(c, self.bytes.size());
      return TRUE;
    };
    mgr.term_destination = [](j_compress_ptr c) { of(c).bytes.resize(of(c).bytes.size() - c->dest->free_in_buffer); };
    cinfo->dest = &mgr;
    cinfo->client_data = this;
  }
  static JpegBytes& of(j_compress_ptr cinfo) { return *static_cast<JpegBytes*>(cinfo->client_data); }

  // Room after the first `used` bytes: doubled, 64 KB at first. Memory that
  // runs out ends the encode through libjpeg's error, outside the catch.
  void grow(j_compress_ptr cinfo, size_t used) {
    try {
      bytes.resize(std::max<size_t>(size_t(64) << 10, 2 * used));
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    if (outOfMemory) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    mgr.next_output_byte = bytes.data() + used;
    mgr.free_in_buffer = bytes.size() - used;
  }
};

struct JpegEncode {
  jpeg_compress_struct cinfo;
  JpegError err;
  std::unique_ptr<JpegBytes> out;
  std::vector<uint8_t> row;
};

std::vector<uint8_t> encodeJpeg(const FileImage& im, const EncodeCancelCheck& cancelled) {
  std::unique_ptr<JpegEncode> e(new JpegEncode);
  e->cinfo.err = jpeg_std_error(&e->err.mgr);
  e->err.mgr.error_exit = &jpegErrorExit;
  if (setjmp(e->err.jump)) {
    jpeg_destroy_compress(&e->cinfo);
    if (e->out && e->out->outOfMemory) throw std::bad_alloc();
    throw ImageError(std::string("cannot encode the JPEG file: ") + e->err.message);
  }
  jpeg_create_compress(&e->cinfo);
  e->out.reset(new JpegBytes(&e->cinfo));
  e->cinfo.image_width = JDIMENSION(im.width);
  e->cinfo.image_height = JDIMENSION(im.height);
  e->cinfo.input_components = 3;
  e->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e->cinfo);
  jpeg_set_quality(&e->cinfo, 95, TRUE);
  setJpegDensity(&e->cinfo, im.metadata);
  jpeg_start_compress(&e->cinfo, TRUE);
  writeJpegMetadataMarkers(&e->cinfo, im.metadata);
  if (!im.iccProfile.empty())
    jpeg_write_icc_profile(&e->cinfo, im.iccProfile.data(), static_cast<unsigned int>(im.iccProfile.size()));
  e->row.resize(size_t(im.width) * 3);
  for (int32_t y = 0; y < im.height; ++y) {
    if (cancelled && cancelled()) {
      jpeg_destroy_compress(&e->cinfo);
      throw EncodeCancelled("encoding cancelled");
    }
    for (int32_t x = 0; x < im.width; ++x)
      for (int c = 0; c < 3; ++c) {
        uint32_t v = im.at(x, y, c);
        // 16-bit samples to 8 bits, rounded.
        e->row[size_t(x) * 3 + size_t(c)] = uint8_t(im.depth == 16 ? (v * 255 + 32767) / 65535 : v);
      }
    JSAMPROW r = e->row.data();
    jpeg_write_scanlines(&e->cinfo, &r, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  jpeg_destroy_compress(&e->cinfo);
  return std::move(e->out->bytes);
}

}  // namespace

FileFormat formatOfPath(const std::string& path) {
  std::string p = lower(path);
  auto ends = [&](const std::string& s) { return p.size() > s.size() && p.compare(p.size() - s.size(), s.size(), s) == 0; };
  if (ends(".png")) return FileFormat::Png;
  if (ends(".jpg") || ends(".jpeg")) return FileFormat::Jpeg;
  throw ImageError(path + ": the file name must end in .png, .jpg or .jpeg");
}

namespace {

bool isPng(const uint8_t* b, size_t n) { return n >= 8 && std::memcmp(b, kPngSignature, 8) == 0; }
bool isJpeg(const uint8_t* b, size_t n) { return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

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
    throw ImageError(path + ": not a PNG or JPEG file");
  }
  // A PNG is decoded as it is read, from a pipe too as it arrives, once its
  // first chunk's length and type are known; a JPEG file is read in one go
  // into a buffer of its size, a piped one in pieces.
  if (isPng(bytes.data(), bytes.size())) {
    bytes.resize(kPngFirstChunkHead);
    bytes.resize(8 + std::fread(bytes.data() + 8, 1, kPngFirstChunkHead - 8, f.get()));
    if (S_ISREG(st.st_mode)) {
      const size_t size = std::max(size_t(st.st_size), bytes.size());  // a file that grew since
      return decodePng(FileBytes{bytes.data(), size, f.get(), bytes.size()}, path, cancelled, beforePixels);
    }
    return decodePng(FileBytes{bytes.data(), size_t(kMaxFileBytes), f.get(), bytes.size(), false}, path, cancelled,
                     beforePixels);
  }
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > bytes.size()) {
    const size_t have = bytes.size();
    bytes.resize(size_t(st.st_size));
    bytes.resize(have + std::fread(bytes.data() + have, 1, bytes.size() - have, f.get()));
  }
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
    if (bytes.size() + n > kMaxFileBytes) throw ImageError(path + ": the file is larger than 2 GiB");
    bytes.insert(bytes.end(), buf, buf + n);
  }
  if (std::ferror(f.get())) throw ImageError(path + ": cannot read: " + std::strerror(errno));
  return decodeBytes(FileBytes{bytes.data(), bytes.size()}, path, cancelled, beforePixels);
}

std::vector<uint8_t> encodeImage(const FileImage& image, FileFormat format, std::string* droppedProfile,
                                 unsigned pngThreads, const EncodeCancelCheck& cancelled) {
  if (droppedProfile) droppedProfile->clear();
  if (!image.samplesFitShape()) throw ImageError("image samples do not match its size");
  return format == FileFormat::Png ? encodePng(image, droppedProfile, pngThreads, cancelled)
                                   : encodeJpeg(image, cancelled);
}

std::vector<std::string> leaveOutMetadataTheFormatCannotHold(FileImage& image, FileFormat format) {
  return format == FileFormat::Jpeg ? dropWhatJpegCannotHold(image.metadata) : std::vector<std::string>{};
}

void writeImage(const std::string& path, const FileImage& image, FileFormat format, std::string* droppedProfile) {
  writeFileAtomically(path, encodeImage(image, format, droppedProfile));
}

}  // namespace klhost
