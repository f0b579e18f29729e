#include "tools/klhost/images/jpeg_reader.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "tools/klhost/images/jpeg_errors.h"
#include "tools/klhost/images/jpeg_read_guard.h"
#include "tools/klhost/images/jpeg_scan_data.h"
#include "tools/klhost/images/jpeg_warnings.h"
#include "tools/klhost/metadata/jpeg_metadata.h"

namespace klhost {

namespace {

std::string jpegRefusal(const std::string& name, const JpegScanLedger& ledger) {
  return name + (ledger.refusedAsDamaged() ? ": damaged JPEG file: " : ": JPEG file beyond klhost's limits: ") +
         ledger.refusal();
}

// A decode's errors, and what its warnings need: the file and its scans, to
// place the bytes libjpeg skips, and where the file's end was met.
struct JpegReadError {
  JpegError error;  // first: libjpeg's error pointer is this record's
  const uint8_t* file = nullptr;
  size_t fileSize = 0;
  const JpegScans* scans = nullptr;
  bool pastTheEnd = false;             // the file's end was met
  const char* notWhole = nullptr;      // then: the refusal should the picture not be whole
  const char* wholeNote = nullptr;     // and the note should it be
};

// Where a decode stands when libjpeg warns. Bytes it skipped to find a
// marker lie just before the place its source has reached.
JpegWarningPlace jpegWarningPlace(j_decompress_ptr cinfo, const JpegReadError& err) {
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
  auto* err = reinterpret_cast<JpegReadError*>(cinfo->err);
  char* message = err->error.message;
  (*cinfo->err->format_message)(cinfo, message);
  JpegWarningPlace place;
  place.scansBegun = true;
  if (cinfo->is_decompressor) place = jpegWarningPlace(reinterpret_cast<j_decompress_ptr>(cinfo), *err);
  const JpegWarningAnswer answer = jpegWarningAnswer(cinfo->err->msg_code, place, message);
  if (answer.action == JpegWarningAction::GoOn) return;
  if (answer.action == JpegWarningAction::GoOnIfWhole) {
    err->pastTheEnd = true;
    err->notWhole = answer.refusal;
    err->wholeNote = answer.note;
    return;
  }
  const char* refusal = answer.refusal;
  // The refusal may be a part of the message itself.
  const size_t length = std::min(std::strlen(refusal), sizeof err->error.message - 1);
  std::memmove(message, refusal, length);
  message[length] = '\0';
  longjmp(err->error.jump, 1);
}

// Lives across the decode's setjmp, on the heap.
struct JpegDecode {
  jpeg_decompress_struct cinfo;
  JpegReadError err;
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

// The steps below run between decodeJpeg's setjmp and the end of the read:
// libjpeg's errors jump back over them, so they hold nothing that needs a
// destructor, and each destroys the decompressor itself before it throws.

// The decode's record, its file's scans listed and a kind libjpeg does not
// decode refused.
std::unique_ptr<JpegDecode> startJpegDecode(const FileBytes& bytes, const std::string& name) {
  std::unique_ptr<JpegDecode> d(new JpegDecode);
  // One header past the limit is enough to refuse.
  d->scans = jpegScansOf(bytes.data, bytes.size, size_t(kMaxJpegScans) + 1);
  refuseUnsupportedJpeg(d->scans.frame, name);
  d->err.file = bytes.data;
  d->err.fileSize = bytes.size;
  d->err.scans = &d->scans;
  d->cinfo.err = jpeg_std_error(&d->err.error.mgr);
  d->err.error.mgr.error_exit = &jpegErrorExit;
  d->err.error.mgr.emit_message = &jpegEmitMessage;
  return d;
}

// Why a decode jumped back to its setjmp, thrown.
[[noreturn]] void throwJpegReadFailure(const JpegDecode& d, const std::string& name) {
  if (d.guard.cancelled()) throw ReadCancelled(name + ": reading cancelled");
  if (!d.guard.ledger().refusal().empty()) throw ImageError(jpegRefusal(name, d.guard.ledger()));
  const int code = d.err.error.mgr.msg_code;
  if (d.outOfMemory || code == JERR_OUT_OF_MEMORY) throw ImageError(name + ": not enough memory to read the image");
  if (code == JERR_NO_BACKING_STORE)
    throw ImageError(name + ": damaged JPEG file: the image needs more memory than its file can stand for");
  if (d.err.pastTheEnd) throw ImageError(name + ": damaged JPEG file: " + jpegCutShortRefusal());
  throw ImageError(name + ": damaged JPEG file: " + d.err.error.message);
}

// The decompressor over the file, up to its first scan's header: a CMYK
// file, one too large, and one that claims more than its data holds or
// costs more than klhost decodes are refused before anything is allocated.
void readJpegHeader(JpegDecode& d, const FileBytes& bytes, const ReadCancelCheck& cancel, const std::string& name) {
  jpeg_create_decompress(&d.cinfo);
  d.guard.watch(d.cinfo, &cancel);
  // The library's own buffers stay within what the file can stand for; a
  // request beyond it ends the read instead of allocating.
  d.cinfo.mem->max_memory_to_use =
      long(std::min<uint64_t>(uint64_t(bytes.size) * 16 * 1024 + (uint64_t(64) << 20), uint64_t(LONG_MAX)));
  jpeg_mem_src(&d.cinfo, bytes.data, static_cast<unsigned long>(bytes.size));
  jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF);
  saveJpegMetadataMarkers(&d.cinfo);
  jpeg_read_header(&d.cinfo, TRUE);
  if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&d.cinfo);
    throw ImageError(name + ": CMYK JPEG images are not supported (convert it to RGB first)");
  }
  refuseSidesBeyondTheCap(d.cinfo.image_width, d.cinfo.image_height, name, [&] { jpeg_destroy_decompress(&d.cinfo); });
  refuseCostlyJpeg(d.cinfo, d.scans, name);
}

// The ICC profile and the metadata of the saved segments. Memory that runs
// out is marked, for the caller to end the read by libjpeg's jump.
void takeJpegProfileAndMetadata(JpegDecode& d) {
  JOCTET* icc = nullptr;
  unsigned int iccLength = 0;
  if (jpeg_read_icc_profile(&d.cinfo, &icc, &iccLength) && icc) {
    d.image.iccProfile.assign(icc, icc + iccLength);
    d.image.iccName = "ICC profile";
    free(icc);
  }
  try {
    d.image.metadata = jpegMetadata(&d.cinfo);
  } catch (const std::bad_alloc&) {
    d.outOfMemory = true;
  }
}

// Starts the decompressor on 8-bit RGB (grey is promoted to it); the image
// takes its shape. Throws ImageError for any other layout.
void startJpegRows(JpegDecode& d, const std::string& name) {
  jpeg_start_decompress(&d.cinfo);
  FileImage& im = d.image;
  im.width = int32_t(d.cinfo.output_width);
  im.height = int32_t(d.cinfo.output_height);
  im.channels = 3;
  im.depth = 8;
  im.format = FileFormat::Jpeg;
  if (d.cinfo.output_components != 3) {
    jpeg_destroy_decompress(&d.cinfo);
    throw ImageError(name + ": unsupported JPEG colour layout");
  }
}

// Row by row: memory follows the rows the file really holds. Memory that
// runs out is marked, for the caller to end the read by libjpeg's jump.
void readJpegRows(JpegDecode& d, size_t fileBytes) {
  FileImage& im = d.image;
  const size_t rowSamples = size_t(im.width) * 3;
  const size_t total = rowSamples * size_t(im.height);
  try {
    d.row.resize(rowSamples);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
      JSAMPROW r = d.row.data();
      jpeg_read_scanlines(&d.cinfo, &r, 1);
      appendRow(im.data, d.row.data(), rowSamples, total, fileBytes);
    }
  } catch (const std::bad_alloc&) {
    d.outOfMemory = true;
  }
}

// The end of the decode. A file whose end came first is read only with its
// whole picture, and with a note.
void finishJpegDecode(JpegDecode& d, const std::string& name) {
  jpeg_finish_decompress(&d.cinfo);
  const bool whole = !d.err.pastTheEnd || jpegPictureWhole(d.cinfo, d.guard.ledger());
  jpeg_destroy_decompress(&d.cinfo);
  if (!whole) throw ImageError(name + ": damaged JPEG file: " + d.err.notWhole);
  if (d.err.pastTheEnd) d.image.metadata.notes.push_back(d.err.wholeNote);
}

}  // namespace

bool isJpeg(const uint8_t* b, size_t n) { return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

FileImage decodeJpeg(const FileBytes& bytes, const std::string& name, const ReadCancelCheck& cancel,
                     const ReadShapeCheck& beforePixels) {
  std::unique_ptr<JpegDecode> d = startJpegDecode(bytes, name);
  if (setjmp(d->err.error.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    throwJpegReadFailure(*d, name);
  }
  readJpegHeader(*d, bytes, cancel, name);
  takeJpegProfileAndMetadata(*d);
  if (d->outOfMemory) longjmp(d->err.error.jump, 1);
  d->cinfo.out_color_space = JCS_RGB;
  checkBeforePixels(beforePixels,
                    {int32_t(d->cinfo.image_width), int32_t(d->cinfo.image_height), 3, 8,
                     jpegDecodeBytes(&d->cinfo, bytes.size), bytes.size},
                    [&] { jpeg_destroy_decompress(&d->cinfo); });
  startJpegRows(*d, name);
  readJpegRows(*d, bytes.size);
  if (d->outOfMemory) longjmp(d->err.error.jump, 1);
  finishJpegDecode(*d, name);
  finishDecodedImage(d->image, name);
  return std::move(d->image);
}

}  // namespace klhost
