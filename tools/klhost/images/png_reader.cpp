#include "tools/klhost/images/png_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include "tools/klhost/images/png_errors.h"
#include "tools/klhost/metadata/png_metadata.h"

namespace klhost {

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The first chunk's length and type, which the format fixes.
const uint8_t kPngHeaderChunk[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
constexpr png_uint_32 kPngImageDataChunk = 0x49444154;  // "IDAT"

// Deflate data of n bytes cannot stand for more than this many bytes: its
// longest match (258 bytes) costs at least two bits, about 1032:1.
uint64_t maxInflatedBytes(size_t n) { return uint64_t(n) * 1032 + 65536; }

// libpng reports errors by longjmp: everything that lives across setjmp is
// reached through this heap record, so no automatic object changes between
// setjmp and the jump.
struct PngContext {
  PngErrorText error;
  const uint8_t* input = nullptr;
  FILE* inputFile = nullptr;
  size_t inputSize = 0;
  size_t inputHeld = 0;  // bytes at `input`; the rest comes from inputFile
  bool inputSizeKnown = true;
  size_t pos = 0;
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
  // Bytes of the chunk libpng reads next, read ahead of it (see screenChunk).
  std::vector<uint8_t> ahead;
  size_t aheadAt = 0;
  size_t chunkLimit = 0;  // libpng's own limit on a chunk it holds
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

// A read, or a chunk's claimed length, that passes the file's end: a file
// of known size is truncated; a pipe has passed the most klhost reads.
[[noreturn]] void fileEndsBeforeRead(png_structp png, const PngContext& ctx) {
  png_error(png, ctx.inputSizeKnown ? "the file ends too early (truncated)" : "the file is larger than 2 GiB");
}

// `n` bytes of the file, from memory or from the open file.
void readFromSource(png_structp png, PngContext& ctx, uint8_t* out, size_t n) {
  if (n > ctx.inputSize - ctx.pos) fileEndsBeforeRead(png, ctx);
  const size_t fromMemory = ctx.pos < ctx.inputHeld ? std::min(n, ctx.inputHeld - ctx.pos) : 0;
  if (fromMemory) std::memcpy(out, ctx.input + ctx.pos, fromMemory);
  if (n > fromMemory && std::fread(out + fromMemory, 1, n - fromMemory, ctx.inputFile) != n - fromMemory)
    png_error(png, std::ferror(ctx.inputFile) ? "cannot read the file" : "the file ends too early (truncated)");
  ctx.pos += n;
}

// Reads `n` more bytes of the coming chunk ahead of libpng, in pieces, so
// memory follows what the file really holds.
void readAhead(png_structp png, PngContext& ctx, size_t n) {
  constexpr size_t kPiece = size_t(64) << 10;
  try {
    while (n > 0) {
      if (ctx.cancel && (*ctx.cancel)()) break;
      const size_t piece = std::min(n, kPiece), at = ctx.ahead.size();
      ctx.ahead.resize(at + piece);
      readFromSource(png, ctx, ctx.ahead.data() + at, piece);
      n -= piece;
    }
  } catch (const std::bad_alloc&) {
    ctx.outOfMemory = true;
  }
  if (ctx.outOfMemory) png_error(png, "out of memory");
  if (n > 0) {
    ctx.cancelled = true;
    png_error(png, "cancelled");
  }
}

// Called with each chunk's length and type, before libpng reads its data.
// libpng holds a chunk it hands over (or does not know) in memory of the
// length it claims, up to its limit, before it reads the bytes: a chunk the
// metadata reader does not take is skipped unread (a limit of one byte
// makes libpng pass over it in pieces); one it takes (an eXIf, a text chunk
// whose keyword it reads, read ahead for that) is checked against what the
// file still holds and read ahead of libpng, so a claim beyond the file
// ends as a truncated file, not as an allocation. The chunks libpng reads
// itself (an ICC profile in pieces, within its limit) keep its own limit.
void screenChunk(png_structp png, PngContext& ctx, const uint8_t* header) {
  static const char kLibpngsOwn[] = "bKGDcHRMgAMAhISTiCCPoFFspHYssBITsRGBtIMEtRNS";
  const size_t length = size_t(header[0]) << 24 | size_t(header[1]) << 16 | size_t(header[2]) << 8 | header[3];
  const uint8_t* type = header + 4;
  if (length > PNG_UINT_31_MAX) {
    // Said as libpng would, in words (the error jumps: nothing to destroy here).
    char text[96];
    std::snprintf(text, sizeof text, "a chunk claims %zu bytes, more than a PNG chunk holds (2 GiB)", length);
    png_error(png, text);
  }
  bool libpngReads = (type[0] & 0x20) == 0;  // a critical chunk
  for (size_t i = 0; i + 4 < sizeof kLibpngsOwn && !libpngReads; i += 4)
    libpngReads = std::memcmp(type, kLibpngsOwn + i, 4) == 0;
  if (libpngReads) return png_set_chunk_malloc_max(png, ctx.chunkLimit);
  const bool text =
      std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
  bool taken = text || std::memcmp(type, "eXIf", 4) == 0;
  // From a pipe the claim is read as far as the data go, as any other
  // chunk's, so that the file ends as truncated either way.
  if (taken && ctx.inputSizeKnown && length + 4 > ctx.inputSize - ctx.pos) fileEndsBeforeRead(png, ctx);
  if (text) readAhead(png, ctx, std::min(length, kPngKeywordBytes));
  if (taken) taken = ctx.metadata.takes(type, ctx.ahead.data(), ctx.ahead.size());
  if (taken && length > ctx.chunkLimit) {
    ctx.metadata.tooLarge(type, ctx.ahead.data(), ctx.ahead.size(), length);
    taken = false;
  }
  if (taken) readAhead(png, ctx, length + 4 - ctx.ahead.size());  // and its CRC
  png_set_chunk_malloc_max(png, taken ? ctx.chunkLimit : 1);
}

void pngReadInput(png_structp png, png_bytep out, png_size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  checkPngRead(png, *ctx, n);
  const size_t fromAhead = std::min(n, ctx->ahead.size() - ctx->aheadAt);
  if (fromAhead) std::memcpy(out, ctx->ahead.data() + ctx->aheadAt, fromAhead);
  ctx->aheadAt += fromAhead;
  if (fromAhead && ctx->aheadAt == ctx->ahead.size()) std::vector<uint8_t>().swap(ctx->ahead), ctx->aheadAt = 0;
  if (n > fromAhead) readFromSource(png, *ctx, out + fromAhead, n - fromAhead);
  if ((png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR && n == 8) screenChunk(png, *ctx, out);
}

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

// The steps below run between decodePng's setjmp and the end of the read:
// libpng's errors jump back over them, so they hold nothing that needs a
// destructor, and each frees libpng's state itself before it throws.

// The context of a read of `bytes`, refused before more of the stream is
// read when it does not start with the header chunk.
std::unique_ptr<PngContext> startPngContext(const FileBytes& bytes, const std::string& name,
                                            const ReadCancelCheck& cancel) {
  std::unique_ptr<PngContext> ctx(new PngContext);
  if (cancel) ctx->cancel = &cancel;
  ctx->input = bytes.data;
  ctx->inputFile = bytes.file;
  ctx->inputSize = bytes.size;
  ctx->inputHeld = bytes.file ? bytes.held : bytes.size;
  ctx->inputSizeKnown = bytes.sizeKnown;
  if (ctx->inputHeld >= kPngFirstChunkHead && std::memcmp(bytes.data + 8, kPngHeaderChunk, 8) != 0)
    throw ImageError(name + ": damaged PNG file: it does not start with its header chunk (IHDR)");
  return ctx;
}

// Where libpng's reads come from, and what of the chunks it keeps.
void setPngInput(png_structp png, PngContext& ctx) {
  png_set_read_fn(png, &ctx, &pngReadInput);
  // libpng reads these chunks whole, into memory of the length they claim;
  // klhost uses none of them: they come to screenChunk as unknown chunks,
  // which skips them unread.
  static const png_byte kUnreadChunks[] = "sPLT\0pCAL\0sCAL";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnreadChunks, int(sizeof kUnreadChunks / 5));
  const size_t libpngLimit = png_get_chunk_malloc_max(png);  // 0: none
  ctx.chunkLimit = libpngLimit ? std::min(libpngLimit, kMaxPngChunkBytes) : kMaxPngChunkBytes;
  ctx.metadata.watch(png);
}

// The header and the chunks before the image data. A header that claims
// more pixels than the file can hold is refused before anything is
// allocated: every pixel is in the compressed data, which deflate expands
// at most about 1032 times.
void readPngHeader(png_structp png, png_infop info, PngContext& ctx, size_t fileSize, const std::string& name) {
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  refuseSidesBeyondTheCap(w, h, name, [&] { png_destroy_read_struct(&png, &info, nullptr); });
  const uint64_t claimedBytes =
      uint64_t(w) * h * uint64_t(png_get_channels(png, info)) * uint64_t(png_get_bit_depth(png, info)) / 8;
  if (claimedBytes > maxInflatedBytes(fileSize)) {
    std::snprintf(ctx.error.message, sizeof ctx.error.message,
                  "%u x %u pixels claimed, but the file is too short for them", unsigned(w), unsigned(h));
    png_longjmp(png, 1);
  }
}

// Palette and grey images become RGB, as the host's RGB mode holds them,
// transparency an alpha channel, 16-bit samples the machine's order; the
// image takes the shape that gives. True for an interlaced image.
bool setPngSampleLayout(png_structp png, png_infop info, FileImage& im) {
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (bitDepth == 16) png_set_swap(png);
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  im.channels = png_get_channels(png, info);
  im.depth = png_get_bit_depth(png, info);
  if ((im.channels != 3 && im.channels != 4) || (im.depth != 8 && im.depth != 16))
    png_error(png, "unsupported colour layout");
  if (w < 1 || h < 1 || uint64_t(w) * h * uint64_t(im.channels) > kMaxSamples) png_error(png, "image too large to hold");
  im.width = int32_t(w);
  im.height = int32_t(h);
  return interlaced;
}

void takePngProfile(png_structp png, png_infop info, FileImage& im) {
  png_charp iccName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &iccName, &compression, &profile, &profileLength) && profile) {
    im.iccProfile.assign(profile, profile + profileLength);
    im.iccName = iccName ? iccName : "ICC profile";
  }
}

// Row by row (an interlaced image pass by pass, then woven): memory follows
// the rows the file really holds. Memory that runs out is marked in the
// context, for the caller to end the read by libpng's jump.
void readPngRows(png_structp png, PngContext& ctx, size_t rowBytes, size_t plausibleFileBytes) {
  FileImage& im = ctx.image;
  const png_uint_32 w = png_uint_32(im.width), h = png_uint_32(im.height);
  try {
    ctx.pixels.resize(rowBytes);
    if (!ctx.interlaced) {
      for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, ctx.pixels.data(), nullptr);
        appendRow(im.data, ctx.pixels.data(), rowBytes, rowBytes * h, plausibleFileBytes);
      }
    } else {
      readPngPasses(png, ctx, w, h, rowBytes / w, plausibleFileBytes);
      weavePngPasses(ctx, w, h, rowBytes / w, plausibleFileBytes);
    }
  } catch (const std::bad_alloc&) {
    ctx.outOfMemory = true;
  }
}

// The chunks after the image data, read into the same metadata as those
// before it, and the metadata of the whole file.
void finishPngRead(png_structp png, png_infop info, PngContext& ctx) {
  png_read_end(png, info);
  try {
    ctx.image.metadata = ctx.metadata.finish(png, info);
  } catch (const std::bad_alloc&) {
    ctx.outOfMemory = true;
  }
}

}  // namespace

bool isPng(const uint8_t* b, size_t n) { return n >= 8 && std::memcmp(b, kPngSignature, 8) == 0; }

FileImage decodePng(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                    const ReadShapeCheck& beforePixels) {
  std::unique_ptr<PngContext> ctx = startPngContext(bytes, name, cancel);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx->error, &pngError, &pngWarning);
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
    throw ImageError(name + ": damaged PNG file: " + ctx->error.message);
  }
  setPngInput(png, *ctx);
  readPngHeader(png, info, *ctx, bytes.size, name);
  FileImage& im = ctx->image;
  const bool interlaced = setPngSampleLayout(png, info, im);
  takePngProfile(png, info, im);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // An interlaced image's passes are woven into a second copy of it.
  checkBeforePixels(beforePixels,
                    {im.width, im.height, im.channels, im.depth, uint64_t(rowBytes) * size_t(im.height) * (interlaced ? 2 : 1)},
                    [&] { png_destroy_read_struct(&png, &info, nullptr); });
  ctx->interlaced = interlaced;
  ctx->height = png_uint_32(im.height);
  ctx->readingRows = true;
  readPngRows(png, *ctx, rowBytes, bytes.plausibleBytes());
  if (ctx->outOfMemory) png_longjmp(png, 1);
  finishPngRead(png, info, *ctx);
  if (ctx->outOfMemory) png_longjmp(png, 1);
  png_destroy_read_struct(&png, &info, nullptr);
  im.format = FileFormat::Png;
  finishDecodedImage(im, name);
  return std::move(ctx->image);
}

}  // namespace klhost
